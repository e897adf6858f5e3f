// SPDX-License-Identifier: MIT
// Ranges per whole bearing of one band or of all bands together.
#include "coverage/bearingranges.h"

#include <algorithm>
#include <cmath>

namespace rizuzez {

double soundDistance(double nm) {
    return std::isfinite(nm) && nm > 0.0 ? nm : 0.0;
}

BearingRanges bandRanges(const PlotTable& table, int band) {
    BearingRanges r{};
    for (int i = 0; i < BearingCount; ++i) {
        if (band == AllBands) {
            for (int b = 0; b < BandCount; ++b) {
                r[i] = std::max(r[i], soundDistance(table[b][i].distance));
            }
        } else {
            r[i] = soundDistance(table[band][i].distance);
        }
    }
    return r;
}

} // namespace rizuzez
