// Radar plot drawing calls: rings, cross lines, outline vertices and band selection.
// SPDX-License-Identifier: MIT
#include "display/radarplot.h"
#include "support/recordingcanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace rizuzez;
using rizuzez::testing::RecordingCanvas;

namespace {

// Draws the table into a fresh recording canvas and hands it back, so each test reads the recorded
// calls in the order they were made.
RecordingCanvas draw(const PlotTable& t, int range, int selector) {
    RecordingCanvas c;
    drawRadarPlot(c, t, range, selector);
    return c;
}

// One row of the ring table: the range and the six expected ring radii in pixels around the centre
// at 90,90.
struct RingCase {
    const char* name;
    int range;
    int radii[6];
};

// The radii follow k*60*90/range, rounded half to even. At range 240 that is 22.5, 45, 67.5, …,
// giving 22, 45, 68, 90, 112, 135. At range 80 it is 67.5 and 337.5, giving 68 and 338.
TEST(RadarPlot, RingBoxesByRange) {
    const RingCase cases[] = {
        {"p60", 60, {90, 180, 270, 360, 450, 540}}, {"p80", 80, {68, 135, 202, 270, 338, 405}},
        {"p240", 240, {22, 45, 68, 90, 112, 135}},  {"p300", 300, {18, 36, 54, 72, 90, 108}},
        {"p360", 360, {15, 30, 45, 60, 75, 90}},
    };
    for (const RingCase& c : cases) {
        // The table is empty, so only the grid matters here. The six ellipses come back in drawing
        // order, innermost first.
        const auto rings = draw(PlotTable{}, c.range, 4).ofKind(RecordingCanvas::Kind::Ellipse);
        ASSERT_EQ(rings.size(), 6u) << c.name;
        for (int k = 0; k < 6; ++k) {
            const int r = c.radii[k];
            // Each ring is given by its bounding box, from (90-r, 90-r) to (90+r, 90+r).
            EXPECT_EQ(std::tie(rings[k].a, rings[k].b, rings[k].c, rings[k].d),
                      std::make_tuple(90 - r, 90 - r, 90 + r, 90 + r))
                << c.name << " ring " << k + 1;
        }
    }
}

TEST(RadarPlot, BackgroundGridThenOutline) {
    using K = RecordingCanvas::Kind;
    const RecordingCanvas c = draw(PlotTable{}, 240, 1);
    const auto& ops = c.ops;
    // Five setup calls, six rings and eight cross-line calls come before the outline's pen at
    // index 19.
    ASSERT_GE(ops.size(), 19u);
    EXPECT_EQ(ops[0].kind, K::Style);
    EXPECT_EQ(ops[0].style, BrushStyle::Solid);
    EXPECT_EQ(ops[1].kind, K::Brush);
    EXPECT_EQ(ops[1].colour, (Rgb{0, 128, 0}));
    EXPECT_EQ(ops[2].kind, K::Fill);
    EXPECT_EQ(std::tie(ops[2].a, ops[2].b, ops[2].c, ops[2].d), std::make_tuple(0, 0, 180, 180));
    EXPECT_EQ(ops[3].kind, K::Pen);
    EXPECT_EQ(ops[3].colour, (Rgb{128, 128, 128}));
    EXPECT_EQ(ops[4].kind, K::Style);
    EXPECT_EQ(ops[4].style, BrushStyle::Clear);
    // Cross lines after the six rings: diagonals, horizontal, vertical.
    const int cross[8][3] = {{0, 0, 0},  {1, 180, 180}, {0, 0, 180}, {1, 180, 0},
                             {0, 0, 90}, {1, 180, 90},  {0, 90, 0},  {1, 90, 180}};
    for (int i = 0; i < 8; ++i) {
        // The cross lines start at index 11, after the five setup calls (0–4) and the six rings
        // (5–10). Each line is a MoveTo (0) followed by a LineTo (1).
        const auto& o = ops[11 + i];
        EXPECT_EQ(o.kind, cross[i][0] ? K::Line : K::Move) << i;
        EXPECT_EQ(std::tie(o.a, o.b), std::make_tuple(cross[i][1], cross[i][2])) << i;
    }
    EXPECT_EQ(ops[19].kind, K::Pen);
    // One MoveTo and 360 LineTos: 361 outline points, closed on the first.
    const auto pts = c.outline();
    ASSERT_EQ(pts.size(), 361u);
    EXPECT_EQ(ops[20].kind, K::Move);
    // Four of the LineTos are the two diagonals and two axes. The other 360 close the outline.
    EXPECT_EQ(c.ofKind(K::Line).size(), 4u + 360u);
    EXPECT_EQ(pts.front(), pts.back());
    // Empty table: every vertex on the centre.
    for (const auto& p : pts) {
        EXPECT_EQ(p, std::make_pair(90, 90));
    }
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The cells are set in an empty table. The case then checks the outline point at one bearing,
// since the outline point's index equals its bearing.
struct VertexCase {
    const char* name;
    int range, selector;
    std::vector<std::tuple<int, int, double>> cells; // band, bearing, dist
    int bearing;
    int x, y;
};

// A distance maps to 90*dist/range pixels from the centre. At range 240, a distance of 60 gives
// 22.5 pixels west, which rounds to 22, so x is 68. At range 300, a distance of 150 at 45° gives
// 45 pixels, about 31.8 on each axis, so the point is (122, 58). With selector 4 at bearing 10,
// the largest distance, 50, wins: 18.75 pixels gives 3 east and 18 north. Range 0 is drawn as 60,
// so 30 becomes 45 pixels east.
TEST(RadarPlot, Vertices) {
    const VertexCase cases[] = {
        {"p240_north_edge", 240, 0, {{0, 0, 240.0}}, 0, 90, 0},
        {"p240_east_beyond_last_column", 240, 0, {{0, 90, 240.0}}, 90, 180, 90},
        {"p240_south_half", 240, 0, {{0, 180, 120.0}}, 180, 90, 135},
        {"p240_west_half_pixel_to_even", 240, 0, {{0, 270, 60.0}}, 270, 68, 90},
        {"p300_north_east", 300, 3, {{3, 45, 150.0}}, 45, 122, 58},
        {"all_takes_largest",
         240,
         4,
         {{0, 10, 10.0}, {1, 10, 50.0}, {2, 10, 30.0}},
         10,
         90 + 3,
         90 - 18},
        {"all_four_zero_at_centre", 240, 4, {}, 10, 90, 90},
        {"selector_2_ignores_other_bands", 240, 2, {{2, 90, 120.0}, {3, 90, 240.0}}, 90, 135, 90},
        {"selector_2_empty_while_others_reach",
         240,
         2,
         {{0, 90, 120.0}, {3, 90, 240.0}},
         90,
         90,
         90},
        {"nan_at_centre", 240, 1, {{1, 90, NaN}}, 90, 90, 90},
        {"infinity_at_centre", 240, 1, {{1, 90, Inf}}, 90, 90, 90},
        {"negative_at_centre", 240, 1, {{1, 90, -50.0}}, 90, 90, 90},
        {"all_skips_unsound_values",
         240,
         4,
         {{0, 90, Inf}, {1, 90, NaN}, {2, 90, 120.0}},
         90,
         135,
         90},
        {"range_below_minimum_draws_at_60", 0, 0, {{0, 90, 30.0}}, 90, 135, 90},
    };
    for (const VertexCase& c : cases) {
        PlotTable t{};
        for (auto [band, bearing, dist] : c.cells) {
            t[band][bearing].distance = dist;
        }
        const RecordingCanvas rc = draw(t, c.range, c.selector);
        const auto pts = rc.outline();
        ASSERT_EQ(pts.size(), 361u) << c.name;
        EXPECT_EQ(pts[c.bearing], std::make_pair(c.x, c.y)) << c.name;
        // Selector 4 draws the outline in yellow; every other selector draws it in green.
        EXPECT_EQ(rc.outlineColour(), c.selector == 4 ? (Rgb{255, 255, 0}) : (Rgb{0, 255, 0}))
            << c.name;
    }
}

// Distances far past the range must still give points in their own direction. Each offset from the
// centre stays within 2^20 pixels, so the coordinates fit in an int.
TEST(RadarPlot, HugeDistancesStayOnTheirBearingWithinIntRange) {
    PlotTable t{};
    t[0][45].distance = 1e300;
    t[0][90].distance = std::numeric_limits<double>::max();
    t[0][200].distance = 5e9;
    const auto pts = draw(t, 360, 0).outline();
    const int limit = 1 << 20;
    // North-east: equal offsets, far outside the picture.
    EXPECT_EQ(pts[45].first - 90, 90 - pts[45].second);
    EXPECT_GT(pts[45].first, 100000);
    // At bearing 90 the whole offset is east, so the point sits exactly at the 2^20 limit on x.
    EXPECT_EQ(pts[90], std::make_pair(90 + limit, 90));
    // Bearing 200 lies south-west, so x is left of the centre and y is below it.
    EXPECT_LT(pts[200].first, 90);
    EXPECT_GT(pts[200].second, 90);
    for (const auto& p : pts) {
        EXPECT_LE(std::abs(p.first - 90), limit);
        EXPECT_LE(std::abs(p.second - 90), limit);
    }
}

// Bearings are clockwise from north, so east is d·sin and north is d·cos. nearestPixel rounds
// halves to even, for example 22.5 to 22, 67.5 to 68 and 1.5 to 2.
TEST(RadarPlot, PolarToXYAndRounding) {
    const XY n = polarToXY(0, 100.0);
    EXPECT_DOUBLE_EQ(n.east, 0.0);
    EXPECT_DOUBLE_EQ(n.north, 100.0);
    const XY e = polarToXY(90, 100.0);
    EXPECT_DOUBLE_EQ(e.east, 100.0);
    EXPECT_NEAR(e.north, 0.0, 1e-12);
    const std::pair<double, int> rounding[] = {{22.5, 22}, {67.5, 68}, {-22.5, -22},
                                               {0.5, 0},   {1.5, 2},   {-0.4, 0}};
    for (auto [v, expected] : rounding) {
        EXPECT_EQ(nearestPixel(v), expected) << v;
    }
}

} // namespace
