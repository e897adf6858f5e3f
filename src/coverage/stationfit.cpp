// SPDX-License-Identifier: MIT
// The station check of a plot: stored distances against the distances from a given station.
#include "coverage/stationfit.h"

#include "geodesy/trigo.h"

#include <cmath>

namespace rizuzez {

std::optional<StationMisfit> stationMisfit(const PlotTable& table, double lat, double lon,
                                           double toleranceNm) {
    std::optional<StationMisfit> worst;
    // Because the search starts at the tolerance, only gaps strictly above it count, and the
    // largest such gap wins.
    double worstGap = toleranceNm;
    const HomeTrig home(lat, lon);
    for (int b = 0; b < BandCount; ++b) {
        for (int i = 0; i < BearingCount; ++i) {
            const PlotCell& c = table[b][i];
            // The negated test also skips NaN distances, along with zero and negative ones.
            if (!(c.distance > 0.0)) {
                continue;
            }
            const double seen = home.distCourseTo(c.lat, c.lon, 0.0).distance;
            // A seen distance equal to InvalidValue counts as an infinite gap, so it is always a
            // misfit. Stored 100 NM and seen 101.5 NM give a gap of 1.5, over the default 1.0.
            const double gap = seen == InvalidValue ? HUGE_VAL : std::abs(seen - c.distance);
            if (gap > worstGap) {
                worstGap = gap;
                worst = StationMisfit{b, i, c.distance, seen};
            }
        }
    }
    return worst;
}

} // namespace rizuzez
