// SPDX-License-Identifier: MIT
// Whether a station position is the one a plot was recorded from.
#pragma once

#include "coverage/plotdata.h"

#include <optional>

namespace rizuzez {

// Each cell keeps its distance from the station that recorded it. Seen from that station the
// stored positions lie at those distances, up to rounding; from another place they do not.
// Tolerance for the difference: the given station may be typed with fewer decimals than the
// one that recorded (0.01 degree is about 0.6 NM).
inline constexpr double StationFitToleranceNm = 1.0;

// The cell whose stored distance disagrees most with its position seen from the station.
struct StationMisfit {
    int band = 0;
    int bearing = 0;
    double storedNm = 0.0; // the distance the cell keeps
    double seenNm = 0.0;   // the distance of its position from the given station
};

// nullopt when every cell with data lies at its stored distance from (lat, lon) within the
// tolerance (an empty plot fits any station); else the worst cell.
std::optional<StationMisfit> stationMisfit(const PlotTable& table, double lat, double lon,
                                           double toleranceNm = StationFitToleranceNm);

} // namespace rizuzez
