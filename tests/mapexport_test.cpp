// SPDX-License-Identifier: MIT
// Map rings of the coverage: simple, counter-clockwise, cut at the 180th meridian; the
// station check of a plot.
#include "coverage/stationfit.h"
#include "geodesy/trigo.h"
#include "maps/mapexport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>

using namespace rizuzez;
using nlohmann::json;

namespace {

// Multiplying a value in degrees by this gives radians, as std::sin and std::cos expect.
constexpr double Deg = std::numbers::pi / 180.0;

// A cell at dist NM on a bearing from the station, on a flat local map (good enough for tests).
PlotCell cellAt(double homeLat, double homeLon, int bearing, double dist) {
    // One nautical mile is one minute of arc, so dist / 60 is degrees along the bearing; the east
    // part is divided by cos(lat) because meridians converge, e.g. at lat 60 a 60 NM east step
    // gives 2 degrees of longitude.
    double lon = homeLon + dist / 60.0 * std::sin(bearing * Deg) / std::cos(homeLat * Deg);
    // Subtracts the nearest multiple of 360, wrapping past the antimeridian: a raw 181.2 becomes
    // -178.8.
    lon -= 360.0 * std::round(lon / 360.0);
    // Cells are built as {distance, lat, lon}; the latitude part needs no scaling.
    return {dist, homeLat + dist / 60.0 * std::cos(bearing * Deg), lon};
}

// Shoelace sum over the ring, closed by the modulo on the last vertex; the result is positive when
// the vertices run counter-clockwise in the lon/lat plane, and an empty ring gives 0.
double twiceArea(const std::vector<LonLat>& r) {
    double a = 0.0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const LonLat& p = r[i];
        const LonLat& q = r[(i + 1) % r.size()];
        a += p.lon * q.lat - q.lon * p.lat;
    }
    return a;
}

bool segmentsCross(LonLat a, LonLat b, LonLat c, LonLat d) {
    // Sign of the cross product: +1 for a left turn, -1 for a right turn, 0 when the three points
    // are collinear.
    auto orient = [](LonLat p, LonLat q, LonLat r) {
        const double v = (q.lon - p.lon) * (r.lat - p.lat) - (q.lat - p.lat) * (r.lon - p.lon);
        return (v > 0) - (v < 0);
    };
    // Only a proper crossing counts: the ends of each segment must lie strictly on opposite sides
    // of the other, so touching or collinear edges give false.
    return orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0;
}

// A ring is simple when no vertex repeats and no two edges that are not neighbours cross.
void expectSimple(const std::vector<LonLat>& r, const std::string& what) {
    for (std::size_t i = 0; i < r.size(); ++i) {
        for (std::size_t j = i + 1; j < r.size(); ++j) {
            ASSERT_FALSE(r[i] == r[j]) << what << ": vertex " << i << " repeats at " << j;
            // Neighbouring edges share a vertex and are skipped: j == i + 1, and the last edge
            // with the first, since the ring closes back to vertex 0.
            if (j > i + 1 && !(i == 0 && j + 1 == r.size())) {
                ASSERT_FALSE(
                    segmentsCross(r[i], r[(i + 1) % r.size()], r[j], r[(j + 1) % r.size()]))
                    << what << ": edges " << i << " and " << j;
            }
        }
    }
}

struct RingCase {
    const char* name;
    double lat, lon;
    // Bearings are indices into a band; a distance of zero is left for every bearing not listed.
    std::vector<std::pair<int, double>> cells; // bearing, NM, in band 0
    // The ring holds no repeated closing vertex.
    std::size_t vertices;                      // of the open ring
    bool stationInRing;
    bool hasArea;
};

TEST(LayerOutline, RingsAreSimpleAndCounterClockwise) {
    std::vector<std::pair<int, double>> all, westHalf, spiky;
    for (int b = 0; b < BearingCount; ++b) {
        all.push_back({b, 100.0});
        // Bearings 200 to 340 are 141 cells with ragged distances from b % 7; the expected 142
        // vertices are these plus the station.
        if (b >= 200 && b <= 340) {
            westHalf.push_back({b, 50.0 + b % 7});
        }
        // Every third bearing gives 120 cells, alternating 20 and 200 NM because consecutive
        // multiples of 3 alternate in parity.
        if (b % 3 == 0) {
            spiky.push_back({b, b % 2 ? 200.0 : 20.0});
        }
    }
    // The expected counts add the station as a vertex exactly when the data leaves a gap of 180
    // degrees or more: 0, 120 and 240 leave 120-degree gaps and give 3 vertices, while 0, 90 and
    // 180 leave one 180-degree gap and give 4.
    const RingCase cases[] = {
        {"full_circle", 52.0, 4.0, all, 360, false, true},
        {"west_half_only", -33.9, -70.6, westHalf, 142, true, true},
        {"spikes", 34.55, 135.79, spiky, 120, false, true},
        {"two_gaps_under_half", 10.0, 10.0, {{0, 50.0}, {120, 50.0}, {240, 50.0}}, 3, false, true},
        {"gap_of_exactly_half", 10.0, 10.0, {{0, 50.0}, {90, 50.0}, {180, 50.0}}, 4, true, true},
        {"one_bearing", 48.5, 2.3, {{45, 80.0}}, 2, true, false},
        {"empty", 48.5, 2.3, {}, 0, false, false},
    };
    for (const RingCase& c : cases) {
        PlotTable t{};
        for (const auto& [bearing, nm] : c.cells) {
            t[0][bearing] = cellAt(c.lat, c.lon, bearing, nm);
        }
        const LayerOutline o = layerOutline(t, 0, c.lat, c.lon);
        EXPECT_EQ(o.ring.size(), c.vertices) << c.name;
        EXPECT_EQ(o.bearingsWithData, static_cast<int>(c.cells.size())) << c.name;
        EXPECT_EQ(o.hasArea, c.hasArea) << c.name;
        // The station must appear as the exact point {lon, lat}; LonLat holds longitude first.
        const bool station =
            std::find(o.ring.begin(), o.ring.end(), LonLat{c.lon, c.lat}) != o.ring.end();
        EXPECT_EQ(station, c.stationInRing) << c.name;
        // Rings with no area (0 or 2 vertices) cannot have an orientation or crossing edges, so
        // only rings with area are checked.
        if (c.hasArea) {
            EXPECT_GT(twiceArea(o.ring), 0.0) << c.name;
            expectSimple(o.ring, c.name);
        }
    }
}

// Layer 4 is the all-data layer: bearing 10 takes band 2 at 90 NM over band 0 at 40 NM.
TEST(LayerOutline, AllLayerTakesTheFurthestBand) {
    PlotTable t{};
    t[0][10] = cellAt(52, 4, 10, 40);
    t[2][10] = cellAt(52, 4, 10, 90);
    // A cell with distance zero counts as no data even though it holds a position, so bearing 11
    // adds nothing.
    t[1][11] = {0.0, 51.0, 2.0}; // cleared: no data
    const LayerOutline o = layerOutline(t, 4, 52, 4);
    EXPECT_EQ(o.bearingsWithData, 1);
    EXPECT_DOUBLE_EQ(o.greatestNm, 90.0);
    // One bearing with data gives its point plus the station.
    ASSERT_EQ(o.ring.size(), 2u);
}

TEST(SplitAtAntimeridian, PartsStayWithinTheWorldAndKeepTheirArea) {
    struct Case {
        const char* name;
        double lat, lon;
        bool cut;
    };
    const Case cases[] = {
        {"fiji_east_of_the_line", -16.8, 179.5, true},
        {"chukotka_west_of_the_line", 65.0, -179.0, true},
        {"far_from_the_line", 52.0, 4.0, false},
    };
    for (const Case& c : cases) {
        PlotTable t{};
        for (int b = 0; b < BearingCount; ++b) {
            // Dents towards the station every 10 degrees, so the cut meets a ragged edge.
            t[3][b] = cellAt(c.lat, c.lon, b, b % 10 == 0 ? 60.0 : 300.0);
        }
        const LayerOutline o = layerOutline(t, 3, c.lat, c.lon);
        // splitAtAntimeridian takes a closed ring, so the first vertex is repeated at the end.
        std::vector<LonLat> closedRing = o.ring;
        closedRing.push_back(o.ring.front());
        const auto parts = splitAtAntimeridian(closedRing);
        ASSERT_EQ(parts.size() > 1, c.cut) << c.name;
        double area = 0.0;
        for (const auto& p : parts) {
            // Each closed part needs at least three distinct vertices plus the repeated first one.
            ASSERT_GE(p.size(), 4u);
            EXPECT_EQ(p.front(), p.back());
            const std::vector<LonLat> open(p.begin(), p.end() - 1);
            expectSimple(open, c.name);
            EXPECT_GT(twiceArea(open), 0.0) << c.name;
            area += twiceArea(open);
            for (const LonLat& q : p) {
                EXPECT_LE(std::abs(q.lon), 180.0) << c.name;
            }
        }
        // The parts together must keep the twice-area of the uncut ring within 1e-6, so the cut
        // neither drops nor adds area.
        EXPECT_NEAR(area, twiceArea(o.ring), 1e-6) << c.name;
    }
}

TEST(CoverageGeoJson, GeometryPerLayer) {
    PlotTable t{};
    for (int b = 0; b < BearingCount; ++b) {
        // Band 1 gets a full circle, band 2 one bearing, and bands 0 and 3 stay empty.
        t[1][b] = cellAt(52.0, 4.0, b, 120.0);
    }
    t[2][90] = cellAt(52.0, 4.0, 90, 150.0);
    const json doc = json::parse(coverageGeoJson(t, 52.0, 4.0, everyMapLayer()));
    ASSERT_EQ(doc["features"].size(), 5u);
    // Layers without data get a null geometry, a single bearing gives a LineString, and the all
    // layer follows band 1's full circle.
    const char* types[] = {"null", "Polygon", "LineString", "null", "Polygon"};
    const char* colours[] = {"#440154", "#31688E", "#35B779", "#FDE725", "#E8590C"};
    for (int l = 0; l < 5; ++l) {
        const json& f = doc["features"][l];
        const json& g = f["geometry"];
        EXPECT_EQ(g.is_null() ? "null" : g["type"].get<std::string>(), types[l]) << l;
        EXPECT_EQ(f["properties"]["stroke"], colours[l]);
    }
    // The line starts at the station, written as [lon, lat].
    EXPECT_EQ(doc["features"][2]["geometry"]["coordinates"][0], json::array({4.0, 52.0}));
    // 360 vertices plus the closing repeat of the first, as GeoJSON polygon rings are closed.
    EXPECT_EQ(doc["features"][1]["geometry"]["coordinates"][0].size(), 361u);
}

TEST(Tar1090MultiRange, RingPerLayerWithDataOpenAndWithinTheWorld) {
    PlotTable t{};
    // Every second bearing, so each band with data holds 180 cells, and the ring has that many
    // points, unclosed.
    for (int b = 0; b < BearingCount; b += 2) {
        t[1][b] = cellAt(-16.8, 179.5, b, 200.0);
        t[3][b] = cellAt(-16.8, 179.5, b, 250.0);
    }
    // Only the four bands are asked for, not the all layer.
    const json doc = json::parse(tar1090MultiRange(t, -16.8, 179.5, {0, 1, 2, 3}));
    ASSERT_EQ(doc.size(), 1u);
    ASSERT_EQ(doc["multiRange"].size(), 2u); // bands 0 and 2 have no data
    for (const json& ring : doc["multiRange"]) {
        EXPECT_EQ(ring.size(), 180u);
        EXPECT_NE(ring.front(), ring.back());
        for (const json& p : ring) {
            ASSERT_EQ(p.size(), 2u);
            // The station sits at 179.5, so 200 NM cells cross the line; the second value of each
            // pair must still stay within ±180.
            EXPECT_LE(std::abs(p[1].get<double>()), 180.0);
        }
    }
}

TEST(StationMisfit, StoredDistancesAgainstTheGivenStation) {
    PlotTable t{};
    // 72 cells, spread over the four bands by b % 4; each stored distance is recomputed with
    // distanceAndCourse, so it matches the true distance from the recording station.
    for (int b = 0; b < BearingCount; b += 5) {
        const PlotCell c = cellAt(34.55, 135.79, b, 80.0 + b % 50);
        t[b % 4][b] = {distanceAndCourse(34.55, 135.79, c.lat, c.lon).distance, c.lat, c.lon};
    }
    struct Case {
        const char* name;
        double lat, lon;
        bool fits;
    };
    // A station rounded by a few thousandths of a degree still fits, while one 10 NM north or on
    // another continent does not.
    const Case cases[] = {
        {"recording_station", 34.55, 135.79, true},
        {"typed_with_two_decimals", 34.553, 135.787, true},
        {"london", 51.0, 0.0, false},
        {"ten_miles_off", 34.55 + 10.0 / 60.0, 135.79, false},
    };
    for (const Case& c : cases) {
        const auto misfit = stationMisfit(t, c.lat, c.lon);
        EXPECT_EQ(!misfit.has_value(), c.fits) << c.name;
    }
    // With no cells there is nothing to disagree with, so no misfit is reported.
    EXPECT_FALSE(stationMisfit(PlotTable{}, 51.0, 0.0).has_value()) << "an empty plot fits";
    const auto london = stationMisfit(t, 51.0, 0.0);
    ASSERT_TRUE(london);
    // The cells lie near Japan, so seen from London the reported seenNm exceeds 4000.
    EXPECT_GT(london->seenNm, 4000.0);
}

} // namespace
