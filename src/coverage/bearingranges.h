// SPDX-License-Identifier: MIT
// The coverage table as one range per whole bearing, the form comparisons and the theoretical
// range are measured in.
#pragma once

#include "coverage/plotdata.h"

#include <array>

namespace rizuzez {

// Band index for the furthest cell of all bands on each bearing (the plot's "all" selector).
inline constexpr int AllBands = BandCount;

// Distance (NM) on each whole bearing; 0 where there is no data.
using BearingRanges = std::array<double, BearingCount>;

// A distance as a range: one that is NaN, infinite or not above 0 reads 0 (no data).
double soundDistance(double nm);

// The ranges of one band (0..3) or of AllBands (the furthest cell of any band), each cell's
// distance read by soundDistance.
BearingRanges bandRanges(const PlotTable& table, int band);

} // namespace rizuzez
