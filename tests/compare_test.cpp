// Comparison figures of constructed coverage tables: bearings, changes, sectors, areas, JSON.
// SPDX-License-Identifier: MIT
#include "maps/compare.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>

using namespace rizuzez;

namespace {

// A table whose band `band` holds `dist` on bearings first..last (inclusive, wrapping).
void fill(PlotTable& t, int band, int first, int last, double dist) {
    // The loop has no condition: it writes the current bearing before it tests for last, so first
    // == last writes one cell and first > last wraps through 0; for example 350..9 fills 350-359
    // and 0-9, 20 bearings.
    for (int i = first;; i = (i + 1) % BearingCount) {
        // The two other fields change with the bearing, so no two filled cells are identical.
        t[band][i] = PlotCell{dist, 1.0 + i * 0.001, 2.0};
        if (i == last) {
            break;
        }
    }
}

} // namespace

// North spans 338..22, so the sector edges fall between 22 and 23 and between 67 and 68, and -1
// and 360 wrap into north.
TEST(Sectors, CompassPointsOfWholeBearings) {
    struct Case {
        int bearing, sector;
    };
    for (const Case c : {Case{0, 0},
                         {22, 0},
                         {338, 0},
                         {23, 1},
                         {67, 1},
                         {68, 2},
                         {180, 4},
                         {202, 4},
                         {203, 5},
                         {337, 7},
                         {-1, 0},
                         {360, 0}}) {
        EXPECT_EQ(sectorOf(c.bearing), c.sector) << c.bearing;
    }
    // A sector that starts near the end of the circle has its last bearing past 359, so sectorOf
    // must also take values of 360 and above.
    for (int s = 0; s < SectorCount; ++s) {
        EXPECT_EQ(sectorOf(sectorFirstBearing(s)), s);
        EXPECT_EQ(sectorOf(sectorFirstBearing(s) + SectorWidth - 1), s);
    }
    EXPECT_STREQ(sectorName(1), "NE");
    EXPECT_STREQ(sectorName(4), "S");
}

// A table compared with itself must show no change in any band; a band left empty has no common
// bearing, so its change figures hold no value.
TEST(Compare, APlotWithItselfGainsAndLosesNothing) {
    PlotTable t{};
    fill(t, 0, 10, 200, 55.5);
    fill(t, 3, 300, 20, 180.0);
    const Comparison c = compareCoverage(t, t);
    for (const BandComparison& b : c.bands) {
        EXPECT_EQ(b.whole.gained, 0);
        EXPECT_EQ(b.whole.lost, 0);
        EXPECT_EQ(b.whole.bearingsA, b.whole.bearingsB);
        EXPECT_EQ(b.whole.common, b.whole.bearingsA);
        EXPECT_DOUBLE_EQ(b.whole.areaA, b.whole.areaB);
        if (b.whole.common > 0) {
            EXPECT_EQ(b.whole.medianChange, 0.0);
            EXPECT_EQ(b.whole.meanChange, 0.0);
        } else {
            EXPECT_FALSE(b.whole.medianChange.has_value());
        }
    }
    // Band 0 holds bearings 10 through 200 inclusive: 191.
    EXPECT_EQ(c.bands[0].whole.bearingsA, 191);
    // AllBands counts a bearing once if any band has it: band 3 wraps from 300 to 20, 60 + 21 = 81
    // bearings, and 191 + 81 minus the 11 shared ones gives 261.
    EXPECT_EQ(c.bands[AllBands].whole.bearingsA, 191 + 81 - 11); // 10..20 overlap
}

TEST(Compare, AgainstAClearedPlotEverythingIsLost) {
    Coverage before;
    fill(before.table, 1, 0, 359, 120.0);
    fill(before.table, 2, 90, 179, 200.0);
    Coverage after = before;
    clearCoverage(after); // distances 0, positions kept
    const Comparison c = compareCoverage(before.table, after.table);
    EXPECT_EQ(c.bands[1].whole.lost, 360);
    EXPECT_EQ(c.bands[2].whole.lost, 90);
    // AllBands loses 360, not 450, because band 2's 90 bearings lie inside band 1's full circle.
    EXPECT_EQ(c.bands[AllBands].whole.lost, 360);
    EXPECT_EQ(c.bands[AllBands].whole.gained, 0);
    EXPECT_EQ(c.bands[AllBands].whole.common, 0);
    EXPECT_EQ(c.bands[AllBands].whole.areaB, 0.0);
    // A bearing of -1 means B has no furthest point at all.
    EXPECT_EQ(c.bands[AllBands].whole.furthestB.bearing, -1);
    // With no common bearing there is nothing to average, so the change figures have no value.
    EXPECT_FALSE(c.bands[AllBands].whole.meanChange.has_value());
}

// Each row puts one arc into each table in band 2 and lists the figures expected from them.
TEST(Compare, SmallConstructedPlotsHaveKnownFigures) {
    struct Case {
        const char* name;
        int aFirst, aLast;
        double aDist;
        int bFirst, bLast;
        double bDist;
        int bearingsA, bearingsB, gained, lost, common;
        double median, mean;
        Furthest furthestA, furthestB;
    };
    // A tie for furthest goes to the lowest bearing: the overlapping arcs report 0 for A and 45
    // for B, and across north A's 40 NM over 350..9 reports 0, not 350; NAN in the disjoint row
    // stands for a change with no value.
    const Case cases[] = {
        {"overlapping arcs",
         0,
         89,
         10.0,
         45,
         134,
         20.0,
         90,
         90,
         45,
         45,
         45,
         10.0,
         10.0,
         {10.0, 0},
         {20.0, 45}},
        {"one bearing each",
         7,
         7,
         30.0,
         7,
         7,
         25.0,
         1,
         1,
         0,
         0,
         1,
         -5.0,
         -5.0,
         {30.0, 7},
         {25.0, 7}},
        {"across north",
         350,
         9,
         40.0,
         0,
         19,
         40.0,
         20,
         20,
         10,
         10,
         10,
         0.0,
         0.0,
         {40.0, 0},
         {40.0, 0}},
        {"disjoint",
         100,
         109,
         50.0,
         200,
         204,
         60.0,
         10,
         5,
         5,
         10,
         0,
         NAN,
         NAN,
         {50.0, 100},
         {60.0, 200}},
    };
    for (const Case& k : cases) {
        PlotTable a{}, b{};
        fill(a, 2, k.aFirst, k.aLast, k.aDist);
        fill(b, 2, k.bFirst, k.bLast, k.bDist);
        // Only band 2's whole-circle figures are checked; every other band stays empty.
        const ChangeFigures f = compareCoverage(a, b).bands[2].whole;
        SCOPED_TRACE(k.name);
        EXPECT_EQ(f.bearingsA, k.bearingsA);
        EXPECT_EQ(f.bearingsB, k.bearingsB);
        EXPECT_EQ(f.gained, k.gained);
        EXPECT_EQ(f.lost, k.lost);
        EXPECT_EQ(f.common, k.common);
        if (std::isnan(k.median)) {
            EXPECT_FALSE(f.medianChange.has_value());
        } else {
            EXPECT_DOUBLE_EQ(*f.medianChange, k.median);
            EXPECT_DOUBLE_EQ(*f.meanChange, k.mean);
        }
        EXPECT_EQ(f.furthestA.dist, k.furthestA.dist);
        EXPECT_EQ(f.furthestA.bearing, k.furthestA.bearing);
        EXPECT_EQ(f.furthestB.dist, k.furthestB.dist);
        EXPECT_EQ(f.furthestB.bearing, k.furthestB.bearing);
    }
}

TEST(Compare, MedianAndMeanOfUnevenChanges) {
    PlotTable a{}, b{};
    const double before[] = {10, 10, 10, 10};
    const double after[] = {11, 12, 20, 50}; // changes 1, 2, 10, 40
    for (int i = 0; i < 4; ++i) {
        a[0][i].distance = before[i];
        b[0][i].distance = after[i];
    }
    const ChangeFigures f = compareCoverage(a, b).bands[0].whole;
    // The changes in order are 1, 2, 10, 40, so the median is the mean of the middle two, (2 + 10)
    // / 2 = 6, and the mean is 53 / 4 = 13.25.
    EXPECT_DOUBLE_EQ(*f.medianChange, 6.0);
    EXPECT_DOUBLE_EQ(*f.meanChange, 13.25);
}

TEST(Compare, SectorFiguresOfAConstructedCase) {
    // A: 50 NM all round in band 1. B: 60 NM in the north-east, 40 NM in the south, nothing
    // in the west, 50 NM elsewhere.
    PlotTable a{}, b{};
    fill(a, 1, 0, 359, 50.0);
    fill(b, 1, 0, 359, 50.0);
    // Bearings 23..67 are exactly the north-east sector, 45 bearings, at 10 NM more than A.
    fill(b, 1, 23, 67, 60.0);
    // Bearings 158..202 are exactly the south sector, at 10 NM less than A.
    fill(b, 1, 158, 202, 40.0);
    // Bearings 248..292 are the west sector, index 6; a zero distance empties those cells, so all
    // 45 count as lost.
    for (int i = 248; i <= 292; ++i) {
        b[1][i].distance = 0.0;
    }
    const BandComparison c = compareCoverage(a, b).bands[1];
    for (int s = 0; s < SectorCount; ++s) {
        const ChangeFigures& f = c.sectors[s];
        SCOPED_TRACE(sectorName(s));
        // A is full all round, so every sector of A holds all its bearings.
        EXPECT_EQ(f.bearingsA, SectorWidth);
        switch (s) {
        case 1:
            EXPECT_EQ(*f.medianChange, 10.0);
            EXPECT_GT(f.areaB, f.areaA);
            break;
        case 4:
            EXPECT_EQ(*f.medianChange, -10.0);
            EXPECT_LT(f.areaB, f.areaA);
            break;
        case 6:
            EXPECT_EQ(f.lost, SectorWidth);
            EXPECT_EQ(f.bearingsB, 0);
            EXPECT_FALSE(f.meanChange.has_value());
            break;
        default:
            EXPECT_EQ(f.lost, 0);
            EXPECT_EQ(*f.medianChange, 0.0);
        }
    }
    // The sector areas must add up to the whole circle's area in both tables, within rounding.
    double sumA = 0.0, sumB = 0.0;
    for (const ChangeFigures& f : c.sectors) {
        sumA += f.areaA;
        sumB += f.areaB;
    }
    EXPECT_NEAR(sumA, c.whole.areaA, 1e-6);
    EXPECT_NEAR(sumB, c.whole.areaB, 1e-6);
    EXPECT_EQ(c.whole.lost, 45);
}

TEST(Compare, OutlineAreaIsThatOfTheSphericalPolygon) {
    // A full circle of r NM: the 360-gon inscribed in the small circle. On the sphere its area
    // tends to that of the cap, 2 pi R^2 (1 - cos(r/R)), and for small r to pi r^2.
    for (double r : {1.0, 60.0, 300.0, 3000.0}) {
        BearingRanges ranges;
        ranges.fill(r);
        // r NM becomes the cap's angle in radians as r * pi / 10800, taking one nautical mile as
        // one arcminute.
        const double cap = 2.0 * std::numbers::pi * SphereRadiusKm * SphereRadiusKm *
                           (1.0 - std::cos(r * std::numbers::pi / 10800.0));
        // Within 0.02 % for every radius, from 1 NM to 3000 NM.
        EXPECT_NEAR(outlineAreaKm2(ranges) / cap, 1.0, 2e-4) << r;
    }
    BearingRanges disc;
    disc.fill(60.0);
    // 60 NM is 111.12 km, so the flat disc is pi * 111.12^2, about 38792 km2, and the tolerance is
    // 1 % of that.
    EXPECT_NEAR(outlineAreaKm2(disc), std::numbers::pi * 111.12 * 111.12, 0.01 * 38792.0);
    // A range set that is all zero has no area.
    BearingRanges none{};
    EXPECT_EQ(outlineAreaKm2(none), 0.0);
    // A bearing without data pulls its two wedges to the station.
    BearingRanges spoke{};
    spoke[90] = 100.0;
    EXPECT_EQ(outlineAreaKm2(spoke), 0.0);
}

TEST(Compare, JsonCarriesEveryFigure) {
    PlotTable a{}, b{};
    // A covers bearings 0..9 at 10 NM and B covers 5..14 at 12 NM: 10..14 are gained, 0..4 are
    // lost, and the five shared bearings each change by 2.
    fill(a, 0, 0, 9, 10.0);
    fill(b, 0, 5, 14, 12.0);
    const nlohmann::json j = nlohmann::json::parse(
        comparisonJson(compareCoverage(a, b), {0, AllBands}, "before", "after"));
    EXPECT_EQ(j["a"], "before");
    EXPECT_EQ(j["b"], "after");
    ASSERT_EQ(j["bands"].size(), 2u);
    const nlohmann::json& band0 = j["bands"][0];
    EXPECT_EQ(band0["band"], "0");
    EXPECT_EQ(j["bands"][1]["band"], "all");
    EXPECT_EQ(band0["gained"], 5);
    EXPECT_EQ(band0["lost"], 5);
    EXPECT_EQ(band0["median_change_nm"], 2.0);
    // B ties at 12 NM over 5..14, and the lowest bearing, 5, is reported.
    EXPECT_EQ(band0["furthest_b"]["bearing"], 5);
    EXPECT_GT(band0["area_change_km2"].get<double>(), 0.0);
    ASSERT_EQ(band0["sectors"].size(), 8u);
    EXPECT_EQ(band0["sectors"][0]["sector"], "N");
    // North's range wraps, so its first bearing is larger than its last.
    EXPECT_EQ(band0["sectors"][0]["first_bearing"], 338);
    EXPECT_EQ(band0["sectors"][0]["last_bearing"], 22);
    // The south sector has no bearing in either table, so its median is JSON null, not zero.
    EXPECT_TRUE(band0["sectors"][4]["median_change_nm"].is_null());
}

TEST(Compare, GeoJsonHasBothOutlinesAndTheDifference) {
    PlotTable a{}, b{};
    // Band 3: A is a full circle at 100 NM; B raises bearings 10..19 and lowers 100..104.
    fill(a, 3, 0, 359, 100.0);
    fill(b, 3, 0, 359, 100.0);
    fill(b, 3, 10, 19, 150.0);  // one gain
    fill(b, 3, 100, 104, 80.0); // one loss
    const nlohmann::json j =
        nlohmann::json::parse(comparisonGeoJson(a, b, 3, 1.0, 2.0, "before", "after"));
    EXPECT_EQ(j["type"], "FeatureCollection");
    std::map<std::string, int> roles;
    for (const nlohmann::json& f : j["features"]) {
        roles[f["properties"]["role"]]++;
        for (const nlohmann::json& ring : f["geometry"]["coordinates"]) {
            EXPECT_EQ(ring.front(), ring.back()); // closed
            EXPECT_GE(ring.size(), 4u);
        }
    }
    // Exactly one feature for each role: A's outline, B's outline, one gain region and one loss
    // region.
    EXPECT_EQ(roles, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"gain", 1}, {"loss", 1}}));
    // A full outline has 360 bearings plus a closing point that repeats the first: 361.
    EXPECT_EQ(j["features"][0]["geometry"]["coordinates"][0].size(), 361u);
    // Everywhere further: one gain with A's outline as its hole.
    PlotTable c{};
    fill(c, 3, 0, 359, 200.0);
    const nlohmann::json all = nlohmann::json::parse(comparisonGeoJson(a, c, 3, 1.0, 2.0, "", ""));
    // With no loss anywhere there is no loss feature, so three remain, with the gain last.
    ASSERT_EQ(all["features"].size(), 3u);
    EXPECT_EQ(all["features"][2]["properties"]["role"], "gain");
    // Two rings: the outer one at 200 NM and A's outline as the hole.
    EXPECT_EQ(all["features"][2]["geometry"]["coordinates"].size(), 2u);
}
