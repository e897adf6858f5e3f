// Summing up a coverage table.
// SPDX-License-Identifier: MIT
#include "coverage/summary.h"

namespace rizuzez {
namespace {

void take(BandSummary& band, double distance, int bearing) {
    // The test is strictly greater, so on a tie the first bearing reached is kept.
    if (distance > band.furthestNm) {
        band.furthestNm = distance;
        band.furthestBearing = bearing;
    }
}

} // namespace

CoverageSummary summarize(const PlotTable& table) {
    CoverageSummary s;
    BandSummary& all = s.bands[AllBands];
    for (int i = 0; i < BearingCount; ++i) {
        bool any = false;
        for (int b = 0; b < BandCount; ++b) {
            const double d = table[b][i].distance;
            if (d > 0.0) {
                any = true;
                ++s.bands[b].bearingsFilled;
                ++s.cellsFilled;
                take(s.bands[b], d, i);
                take(all, d, i);
            }
        }
        // The all-bands entry counts a bearing once however many bands fill it, while cellsFilled
        // counts each band: a bearing filled in bands 0 and 2 adds 1 here and 2 to cellsFilled.
        all.bearingsFilled += any ? 1 : 0;
    }
    return s;
}

} // namespace rizuzez
