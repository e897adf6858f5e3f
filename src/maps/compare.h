// Comparison of two coverages: per band and per 45-degree sector, what was gained, lost and
// how far the outline moved.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/bearingranges.h"
#include "coverage/plotdata.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace rizuzez {

// Eight sectors of 45 whole bearings each, centred on the compass points: 0 = N (338..022),
// 1 = NE (023..067), 2 = E (068..112) ... 7 = NW (293..337).
inline constexpr int SectorCount = 8;
inline constexpr int SectorWidth = 45;
int sectorOf(int bearing);
int sectorFirstBearing(int sector); // 338 for N, 23 for NE ...
const char* sectorName(int sector); // "N", "NE", "E", "SE", "S", "SW", "W", "NW"

// Radius (km) of the sphere the distances live on: one nautical mile (1.852 km) is one minute
// of arc there, as the decoder measures them.
inline constexpr double SphereRadiusKm = 10800.0 * 1.852 / 3.14159265358979323846;

// Area (km^2) of the outline as the radar plot draws it (a vertex at each whole bearing, the
// station where a bearing has no data), on that sphere: the sum of the geodesic triangles
// from the station to the vertices of neighbouring bearings. Only the triangles starting at
// the `count` bearings from `first` on (wrapping at 360) are summed, so a sector's area is
// the wedges from each of its bearings to the next.
double outlineAreaKm2(const BearingRanges& ranges, int first = 0, int count = BearingCount);

struct Furthest {
    double dist = 0.0; // NM; 0 with bearing -1 when there is no data
    int bearing = -1;  // the lowest bearing on ties
};

// Figures of one band over a set of bearings (a whole band or one sector). Changes are B
// minus A in NM over the bearings where both have data; absent when there is none.
struct ChangeFigures {
    int bearingsA = 0, bearingsB = 0;
    int gained = 0; // data in B, none in A
    int lost = 0;   // data in A, none in B
    int common = 0;
    std::optional<double> medianChange, meanChange;
    double areaA = 0.0, areaB = 0.0; // km^2, outlineAreaKm2
    Furthest furthestA, furthestB;
};

struct BandComparison {
    ChangeFigures whole;
    std::array<ChangeFigures, SectorCount> sectors;
};

// Index 0..3 the bands, AllBands the furthest of all bands per bearing.
struct Comparison {
    std::array<BandComparison, BandCount + 1> bands;
};

ChangeFigures compareRanges(const BearingRanges& a, const BearingRanges& b, int first = 0,
                            int count = BearingCount);
Comparison compareCoverage(const PlotTable& a, const PlotTable& b);

// One JSON object: {"a": nameA, "b": nameB, "area": how areas are measured, "bands": [...]}
// with an entry per band listed (0..3, AllBands as "all"), each with its sectors.
std::string comparisonJson(const Comparison& c, const std::vector<int>& bands,
                           const std::string& nameA, const std::string& nameB);

// A FeatureCollection for the band (0..3 or AllBands) seen from the station at homeLat,
// homeLon: the outlines of A and B ("a", "b") and the difference as "gain" and "loss"
// polygons, one per run of neighbouring bearings where B reaches further than A or A further
// than B. All in the plot's polar frame, as the comparison picture draws them and the areas
// are measured: a vertex on each whole bearing at its range ([lon, lat] on the sphere where one
// NM is one minute of arc), the station where a bearing has no data. Geometry GIS software
// accepts as valid: an outline that comes back to the station is cut there into parts, a
// bearing alone (a spike without area) is left out, a run's end where the outlines cross is
// the crossing point; a polygon that crosses the 180th meridian is cut there into a
// MultiPolygon within -180..180 as the coverage outlines are (a difference all round the
// station, a ring with a hole, then comes as two halves). Null geometry: nothing with area.
std::string comparisonGeoJson(const PlotTable& a, const PlotTable& b, int band, double homeLat,
                              double homeLon, const std::string& nameA, const std::string& nameB);

} // namespace rizuzez
