// The coverage summary: bearings filled and furthest distance per band and over all bands.
// SPDX-License-Identifier: MIT
#include "coverage/summary.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace rizuzez;

namespace {

struct Cell {
    int band, bearing;
    double distance;
};

// Per band 0..3 and AllBands.
struct Case {
    const char* name;
    std::vector<Cell> cells;
    std::array<int, BandCount + 1> filled;
    std::array<double, BandCount + 1> furthest;
    std::array<int, BandCount + 1> furthestBearing;
    int cellsFilled;
};

PlotTable tableOf(const std::vector<Cell>& cells) {
    PlotTable t{};
    for (const Cell& c : cells) {
        t[c.band][c.bearing] = PlotCell{c.distance, 50.0, 8.0};
    }
    return t;
}

} // namespace

TEST(CoverageSummary, FiguresPerBandAndOverAll) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"empty", {}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0},
        {"single cell",
         {{2, 17, 88.5}},
         {0, 0, 1, 0, 1},
         {0, 0, 88.5, 0, 88.5},
         {0, 0, 17, 0, 17},
         1},
        // Both ends of the bearings in every band: two bearings, eight cells.
        {"bearings 0 and 359 in every band",
         {{0, 0, 10},
          {0, 359, 11},
          {1, 0, 21},
          {1, 359, 20},
          {2, 0, 30},
          {2, 359, 31},
          {3, 0, 40},
          {3, 359, 39}},
         {2, 2, 2, 2, 2},
         {11, 21, 31, 40, 40},
         {359, 0, 359, 0, 0},
         8},
        // The first bearing at the greatest distance is the furthest, in a band and over all.
        {"ties",
         {{1, 300, 150}, {1, 45, 150}, {1, 200, 150}, {3, 45, 150}, {0, 10, 149}},
         {1, 3, 0, 1, 4},
         {149, 150, 0, 150, 150},
         {10, 45, 0, 45, 45},
         5},
        {"zero, negative and NaN are no data",
         {{0, 5, NaN}, {1, 5, -3}, {2, 5, 0}, {3, 6, 7}},
         {0, 0, 0, 1, 1},
         {0, 0, 0, 7, 7},
         {0, 0, 0, 6, 6},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CoverageSummary s = summarize(tableOf(c.cells));
        for (int b = 0; b <= BandCount; ++b) {
            SCOPED_TRACE(b);
            EXPECT_EQ(s.bands[b].bearingsFilled, c.filled[b]);
            EXPECT_EQ(s.bands[b].furthestNm, c.furthest[b]);
            EXPECT_EQ(s.bands[b].furthestBearing, c.furthestBearing[b]);
        }
        EXPECT_EQ(s.cellsFilled, c.cellsFilled);
    }
}
