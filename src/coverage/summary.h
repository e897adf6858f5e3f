// The figures of a coverage table that summaries show: bearings filled and furthest distance.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/bearingranges.h"
#include "coverage/plotdata.h"

#include <array>

namespace rizuzez {

// A cell is filled when its distance is above 0: zero, negative and NaN distances are no data.
struct BandSummary {
    int bearingsFilled = 0;  // 0..360
    double furthestNm = 0.0; // the greatest distance; 0 when nothing is filled
    int furthestBearing = 0; // the first bearing at furthestNm; 0 when nothing is filled
};

struct CoverageSummary {
    // Bands 0..3, then AllBands: the bands together, a bearing filled in any band.
    std::array<BandSummary, BandCount + 1> bands{};
    int cellsFilled = 0; // filled cells of all bands, 0..1440
};

CoverageSummary summarize(const PlotTable& table);

} // namespace rizuzez
