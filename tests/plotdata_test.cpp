// Clearing, clean-up count and furthest-contact rebuild of the coverage table.
// SPDX-License-Identifier: MIT
#include "coverage/merge.h"
#include "coverage/plotdata.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace rizuzez;

namespace {

TEST(PlotData, ByteImageOffsets) {
    PlotTable t{};
    const auto* base = reinterpret_cast<const char*>(&t);
    // Each cell is three doubles (24 bytes) and a band is 360 cells (8640 bytes), so band 2
    // bearing 10 sits at 2 * 8640 + 10 * 24 = 17520.
    EXPECT_EQ(reinterpret_cast<const char*>(&t[2][10]) - base, 17520);
    FurthestContact m{};
    // Altitude is the fifth double, at 4 * 8 = 32 bytes.
    EXPECT_EQ(reinterpret_cast<const char*>(&m.altitude) - reinterpret_cast<const char*>(&m), 32);
}

TEST(PlotData, ClearKeepsCellPositionsAndOtherTexts) {
    Coverage c;
    for (int b = 0; b < BandCount; ++b)
        for (int i = 0; i < BearingCount; ++i)
            c.table[b][i] = {100.0 + i, 50.0 + b, 4.0 + i};
    // Fields run distance, bearing, lat, lon and altitude, as recomputeFurthest's expected values
    // show.
    c.furthest = {459.0, 10.0, 51.0, 3.0, 35000.0};
    c.texts = {.modeSId = "ABC123",
               .lat = "51.0000",
               .lon = "3.0000",
               .altitude = "35000",
               .distance = "459.0",
               .track = "10.0"};
    // Clearing zeroes every distance but keeps positions, zeroes the furthest contact byte for
    // byte, and empties only modeSId among the texts.
    clearCoverage(c);
    for (int b = 0; b < BandCount; ++b)
        for (int i = 0; i < BearingCount; ++i) {
            EXPECT_EQ(c.table[b][i].distance, 0.0);
            EXPECT_EQ(c.table[b][i].lat, 50.0 + b);
            EXPECT_EQ(c.table[b][i].lon, 4.0 + i);
        }
    const FurthestContact zero{};
    EXPECT_EQ(std::memcmp(&c.furthest, &zero, sizeof zero), 0);
    EXPECT_EQ(c.texts.modeSId, "");
    EXPECT_EQ(c.texts.lat, "51.0000");
    EXPECT_EQ(c.texts.track, "10.0");
}

TEST(PlotData, CountExceedingBoundaryIsStrict) {
    PlotTable t{};
    t[0][0] = {250.0, 1, 1};
    t[1][5] = {250.1, 2, 2};
    t[3][359] = {999.5, 3, 3};
    // The limit is strict: 250.0 stays, while 250.1 and 999.5 are cleared, and cleared cells take
    // the given position.
    EXPECT_EQ(clearBeyondRange(t, 250.0, 52.0, 5.0), 2);
    EXPECT_EQ(t[0][0].distance, 250.0);
    EXPECT_EQ(t[1][5].distance, 0.0);
    EXPECT_EQ(t[1][5].lat, 52.0);
    EXPECT_EQ(t[1][5].lon, 5.0);
    EXPECT_EQ(t[3][359].lat, 52.0);
    const PlotTable before = t;
    // When nothing is beyond range the table is left byte-identical, so positions are not
    // rewritten to (1, 1).
    EXPECT_EQ(clearBeyondRange(t, 999.0, 1.0, 1.0), 0);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
}

TEST(PlotData, CountExceedingCanClearEveryCell) {
    PlotTable t{};
    for (auto& band : t)
        for (auto& c : band)
            c.distance = 1000.0;
    // 4 bands of 360 bearings give 1440 cells.
    EXPECT_EQ(clearBeyondRange(t, 999.0, 0, 0), 1440);
}

struct MaxCase {
    const char* name;
    std::vector<std::tuple<int, int, double>> cells; // band, bearing, dist
    FurthestContact expected;
};

TEST(PlotData, recomputeFurthest) {
    const MaxCase cases[] = {
        {"empty_table_gives_home", {}, {0.0, 0.0, 52.0, 5.0, 0.0}},
        {"tie_lowest_band_wins",
         {{1, 20, 300.0}, {0, 250, 300.0}},
         {300.0, 250.0, 10.0, 250.0, 0.0}},
        {"single_cell_bearing_zero", {{3, 0, 12.5}}, {12.5, 0.0, 13.0, 0.0, 0.0}},
    };
    for (const MaxCase& c : cases) {
        PlotTable t{};
        for (auto [b, i, d] : c.cells)
            t[b][i] = {d, 10.0 + b, static_cast<double>(i)};
        // Non-zero start values prove every field is overwritten.
        FurthestContact m{1, 2, 3, 4, 5};
        recomputeFurthest(t, m, 52.0, 5.0);
        EXPECT_EQ(std::memcmp(&m, &c.expected, sizeof m), 0) << c.name;
    }
}

// Cells take the strictly further distance and keep a's on ties; the furthest contact and its
// texts change only when b's distance is greater, here after b is raised to 51.
TEST(PlotData, MergeTakesTheFurthestAndKeepsTheEarlierOnTies) {
    Coverage a;
    Coverage b;
    a.table[0][10] = {50.0, 1.0, 1.0};
    b.table[0][10] = {50.0, 2.0, 2.0}; // tie: a keeps its own
    a.table[1][20] = {30.0, 1.0, 1.0};
    b.table[1][20] = {31.0, 3.0, 3.0}; // further: b wins
    b.table[3][359] = {5.0, 4.0, 4.0}; // only in b
    a.furthest = {50.0, 10.0, 1.0, 1.0, 5000.0};
    a.texts.modeSId = "AAAAAA";
    b.furthest = {50.0, 10.4, 2.0, 2.0, 6000.0};
    b.texts.modeSId = "BBBBBB";
    mergeCoverage(a, b);
    EXPECT_EQ(a.table[0][10].lat, 1.0);
    EXPECT_EQ(a.table[1][20].lat, 3.0);
    EXPECT_EQ(a.table[3][359].distance, 5.0);
    EXPECT_EQ(a.texts.modeSId, "AAAAAA");
    b.furthest.distance = 51.0;
    mergeCoverage(a, b);
    EXPECT_EQ(a.furthest.altitude, 6000.0);
    EXPECT_EQ(a.texts.modeSId, "BBBBBB");
}

} // namespace
