// The MSG decoder: line selection, counters, blacklist, filter, log, cells and chunking.
// SPDX-License-Identifier: MIT
#include "feed/decoder.h"

#include "support/fakeclock.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace rizuzez;

namespace {

// A base-station position line with the given fields (type, Mode-S ID, alt, lat, lon).
std::string msg(const std::string& type, const std::string& id, const std::string& alt,
                const std::string& lat, const std::string& lon) {
    return "MSG," + type + ",1,1," + id + ",1,2024/05/01,10:00:00.000,2024/05/01,10:00:00.000,," +
           alt + ",,," + lat + "," + lon + ",,,0,0,0,0";
}

struct CountingSink final : FeedSink {
    int recorded = 0, contacts = 0;
    void positionRecorded() override { ++recorded; }
    void furthestContactChanged() override { ++contacts; }
};

struct Fixture {
    Coverage cov;
    Decoder dec{cov};
    CountingSink sink;
    rizuzez::testing::HandClock clock{{2024, 5, 1, 10, 11, 12, 0}};
    Fixture() {
        dec.setHome(52.0, 5.0);
        dec.setSink(&sink);
        dec.setClock(&clock);
    }
    int filledCells() const {
        int n = 0;
        for (const auto& band : cov.table)
            for (const auto& c : band)
                n += c.distance > 0;
        return n;
    }
};

struct LineCase {
    const char* name;
    std::string line;
    int total;    // totalMsgs after the line
    int recorded; // positions reaching the table
    int ignored;
};

const LineCase LineCases[] = {
    {"type3_position", msg("3", "4CA1D5", "36000", "53.0", "6.0"), 1, 1, 0},
    {"type2_surface", msg("2", "4CA1D5", "0", "53.0", "6.0"), 1, 1, 0},
    {"type1_not_counted", msg("1", "4CA1D5", "36000", "53.0", "6.0"), 0, 0, 0},
    {"type_with_blanks_counts", "MSG, 3 ,1,1,4CA1D5,1,a,b,c,d,,36000,,,53.0,6.0", 1, 1, 0},
    {"type_03_not_counted", msg("03", "4CA1D5", "36000", "53.0", "6.0"), 0, 0, 0},
    {"lower_case_msg_ignored", "msg,3,1,1,4CA1D5,1,a,b,c,d,,36000,,,53.0,6.0", 0, 0, 0},
    {"eleven_chars_ignored", "MSG,3,1,1,4", 0, 0, 0},
    {"twelve_chars_counted_then_dropped", "MSG,3,1,1,4C", 1, 0, 0},
    {"empty_altitude", msg("3", "4CA1D5", "", "53.0", "6.0"), 1, 0, 0},
    {"latitude_zero", msg("3", "4CA1D5", "1000", "0.0", "6.0"), 1, 0, 0},
    {"longitude_zero", msg("3", "4CA1D5", "1000", "53.0", "0"), 1, 0, 0},
    {"latitude_hex_rejected", msg("3", "4CA1D5", "1000", "0x35", "6.0"), 1, 0, 0},
    {"latitude_nan_rejected", msg("3", "4CA1D5", "1000", "nan", "6.0"), 1, 0, 0},
    {"altitude_zero_recorded", msg("3", "4CA1D5", "0", "53.0", "6.0"), 1, 1, 0},
    {"altitude_minus_9999_band0", msg("3", "4CA1D5", "-9999", "53.0", "6.0"), 1, 1, 0},
    {"altitude_minus_10000_dropped", msg("3", "4CA1D5", "-10000", "53.0", "6.0"), 1, 0, 0},
    {"altitude_far_below_zero_dropped", msg("3", "4CA1D5", "-1e300", "53.0", "6.0"), 1, 0, 0},
    {"due_north_recorded", msg("3", "4CA1D5", "1000", "53.0", "5.0"), 1, 1, 0},
    {"beyond_never_filter_ignored", msg("3", "4CA1D5", "1000", "10.0", "60.0"), 1, 0, 1},
    {"blanks_around_the_numbers", msg("3", "4CA1D5", " 1000\t", "\t53.0 ", " 6.0"), 1, 1, 0},
    {"no_longitude_field", "MSG,3,1,1,4CA1D5,1,a,b,c,d,,36000,,,53.0", 1, 0, 0},
    {"longitude_beyond_the_first_259_characters",
     msg("3", "4CA1D5", std::string(179, ' ') + "1000", "53.0", "6.0"), 1, 0, 0},
    {"longitude_ending_at_character_259",
     msg("3", "4CA1D5", std::string(176, ' ') + "1000", "53.0", "6.0"), 1, 1, 0},
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, CountsAndRecords) {
    const LineCase& c = GetParam();
    Fixture f;
    f.dec.processChunk(c.line + "\r\n");
    EXPECT_EQ(f.dec.totalMsgs, c.total);
    EXPECT_EQ(f.dec.msgsThisSecond, c.total);
    EXPECT_EQ(f.sink.recorded, c.recorded);
    EXPECT_EQ(f.filledCells(), c.recorded);
    EXPECT_EQ(f.dec.ignoredMsgs, c.ignored);
}

INSTANTIATE_TEST_SUITE_P(Decoder, Lines, ::testing::ValuesIn(LineCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A position line from its fields, joined by commas as they are.
std::string joined(const std::vector<std::string>& fields) {
    std::string out = "MSG";
    for (const std::string& f : fields) {
        out += "," + f;
    }
    return out;
}

// The decoder remembers where the commas of the last position line's first 64 bytes lay and
// takes the next line's from there when its comma mask agrees. Every line of mixed layouts,
// after every other, must decode as it does on its own: the same counters, cells and contact as
// a decoder that has seen nothing before it.
TEST(Decoder, CommaLayoutOfOneLineNeverMisreadsTheNext) {
    std::vector<std::string> lines;
    for (const LineCase& c : LineCases) {
        lines.push_back(c.line);
    }
    const std::string date = "2024/05/01", time = "10:00:00.000";
    lines.push_back(msg("3", "~4CA1D5", "9000", "52.9", "5.8"));                  // one byte on
    lines.push_back(msg("3", "4CA1D5", "31000", "53.4", "6.2") + ",,,,,,,,,,,,"); // commas after
    lines.push_back(
        joined({"3",    "",    "", "ABCDEF", "", "", "", "", "", "", "", "22000", "", "",
                "51.2", "3.9", "", "",       "", "", "", "", "", "", "", "",      ""}));
    lines.push_back(joined({"3", "1", "1", "A1", "1", "2024/5/1", "10:0:0", "2024/5/1", "10:0:0",
                            "", "", "12000", "", "", "52.5", "4.1"})); // all fifteen in the head
    // A comma at the last byte of the 64 and the next right after it; then both after it.
    for (const int pad : {1, 2}) {
        lines.push_back(joined({"3", "1", "1", "4CA1D5", "1", date, time, date,
                                time + std::string(static_cast<std::size_t>(pad), '0'), "", "35000",
                                "", "", "53.1", "5.5", "", "", "0"}));
    }
    // Fields 13 and 14 past the 64 bytes after the last comma of the head.
    lines.push_back(joined({"3", "1", "1", "4CA1D5", "1", date, time, date, time, "",
                            std::string(70, ' ') + "15000", "", "", "51.7", "6.6"}));
    lines.push_back(joined({"3", "1", "1", "4CA1D5", "1", date, time, date, time, "", "15000", "",
                            std::string(90, ' '), "52.2", "6.3"}));

    for (std::size_t a = 0; a < lines.size(); ++a) {
        for (std::size_t b = 0; b < lines.size(); ++b) {
            Fixture shared, alone;
            for (const std::size_t i : {a, b}) {
                shared.dec.processChunk(lines[i] + "\r\n");
                Decoder fresh(alone.cov, alone.dec);
                fresh.setSink(&alone.sink);
                fresh.processChunk(lines[i] + "\r\n");
                alone.dec.totalMsgs += fresh.totalMsgs;
                alone.dec.ignoredMsgs += fresh.ignoredMsgs;
            }
            SCOPED_TRACE(lines[a] + " then " + lines[b]);
            EXPECT_EQ(shared.dec.totalMsgs, alone.dec.totalMsgs);
            EXPECT_EQ(shared.dec.ignoredMsgs, alone.dec.ignoredMsgs);
            EXPECT_EQ(shared.sink.recorded, alone.sink.recorded);
            EXPECT_EQ(std::memcmp(&shared.cov.table, &alone.cov.table, sizeof shared.cov.table), 0);
            EXPECT_EQ(
                std::memcmp(&shared.cov.furthest, &alone.cov.furthest, sizeof shared.cov.furthest),
                0);
        }
    }
}

TEST(Decoder, MixedChunkRecordsOnlyPositions) {
    Fixture f;
    std::string chunk = msg("3", "AAAAAA", "5000", "53.0", "6.0") + "\r\n" +
                        msg("3", "BBBBBB", "15000", "51.0", "4.0") + "\r\n" +
                        msg("3", "CCCCCC", "25000", "52.3", "7.0") + "\r\n" +
                        msg("1", "DDDDDD", "", "", "") + "\r\n" + "STA,,5,179,400AE7\r\n";
    f.dec.processChunk(chunk);
    EXPECT_EQ(f.dec.totalMsgs, 3);
    EXPECT_EQ(f.filledCells(), 3);
    EXPECT_EQ(f.sink.recorded, 3);
}

TEST(Decoder, CellAndContactTakeOnlyStrictlyGreater) {
    Fixture f;
    f.dec.processChunk(msg("3", "AAAAAA", "45000", "53.0", "6.0") + "\n");
    const PlotCell cell = f.cov.table[3][31];
    EXPECT_NEAR(cell.distance, 70.24, 0.005);
    EXPECT_EQ(f.cov.furthest.altitude, 39999.0);
    EXPECT_EQ(f.cov.texts.altitude, "39999");
    EXPECT_EQ(f.cov.texts.modeSId, "AAAAAA");
    EXPECT_EQ(f.sink.contacts, 1);
    // Same distance again from another aircraft: nothing changes, but it reached the table.
    f.dec.processChunk(msg("3", "BBBBBB", "45000", "53.0", "6.0") + "\n");
    EXPECT_EQ(f.cov.texts.modeSId, "AAAAAA");
    EXPECT_EQ(f.sink.contacts, 1);
    EXPECT_EQ(f.sink.recorded, 2);
}

TEST(Decoder, ContactTextsUsePointWhateverTheSeparator) {
    for (char sep : {'.', ','}) {
        Fixture f;
        f.dec.decimalSeparator = sep;
        f.dec.processChunk(msg("3", "4CA1D5", "36000", "51.12345678", "4.5") + "\r\n");
        EXPECT_EQ(f.cov.texts.lat, "51.1235") << sep;
        EXPECT_EQ(f.cov.texts.lon, "4.5000") << sep;
        EXPECT_EQ(f.cov.texts.altitude, "36000") << sep;
    }
}

TEST(Decoder, CommaLocaleStillReadsPointFields) {
    Fixture f;
    f.dec.decimalSeparator = ',';
    f.dec.processChunk(msg("3", "AAAAAA", "1000.5", "53.0", "6.0") + "\r\n");
    EXPECT_EQ(f.filledCells(), 1);
}

TEST(Decoder, BlacklistIsACaseSensitiveSubstringSearch) {
    struct Case {
        const char* id;
        bool dropped;
    } cases[] = {{"4CA1D5", true}, {"4ca1d5", false}, {"4CA1", true}, {"ABCDEF", false}};
    for (const Case& c : cases) {
        Fixture f;
        f.dec.blacklist = "4CA1D5 RYANAIR TEST\r\n";
        f.dec.processChunk(msg("3", c.id, "1000", "53.0", "6.0") + "\r\n");
        EXPECT_EQ(f.dec.totalMsgs, 1) << c.id;
        EXPECT_EQ(f.filledCells(), c.dropped ? 0 : 1) << c.id;
    }
}

TEST(Decoder, FilterBoundaryIsStrict) {
    const DistCourse dc = distanceAndCourse(52.0, 5.0, 53.0, 6.0);
    Fixture at;
    at.dec.filterRange = dc.distance;
    at.dec.processChunk(msg("3", "A", "1000", "53.0", "6.0") + "\n");
    EXPECT_EQ(at.filledCells(), 1);
    Fixture beyond;
    beyond.dec.filterRange = dc.distance - 0.01;
    beyond.dec.processChunk(msg("3", "A", "1000", "53.0", "6.0") + "\n");
    EXPECT_EQ(beyond.filledCells(), 0);
    EXPECT_EQ(beyond.dec.ignoredMsgs, 1);
}

TEST(Decoder, IgnoredLogLineFormat) {
    const rizuzez::testing::TempDir dir;
    const auto path = (dir / "rizuzez1.log").string();
    Fixture f;
    f.dec.filterRange = 10.0;
    f.dec.ignoredLog = path;
    f.dec.logIgnored = true;
    const std::string line = msg("3", "4CA1D5", "1000", "53.0", "6.0");
    f.dec.processChunk(line + "\r\n");
    f.dec.logIgnored = false; // unticked: counted, not logged
    f.dec.processChunk(line + "\r\n");
    EXPECT_EQ(rizuzez::testing::readFile(path),
              "2024-05-01 10:11:12;crs= 30.9;dist=  70.2;msg ignored=\"" + line + "\"\r\n");
    EXPECT_EQ(f.dec.ignoredMsgs, 2);
}

// A flood of ignored positions keeps the log and its one older file within the bound set.
TEST(Decoder, IgnoredLogStaysWithinItsBound) {
    const rizuzez::testing::TempDir dir;
    const auto path = (dir / "rizuzez1.log").string();
    Fixture f;
    f.dec.filterRange = 10.0;
    f.dec.ignoredLog = path;
    f.dec.logIgnored = true;
    f.dec.logBound = {4096, 1};
    const std::string line = msg("3", "4CA1D5", "1000", "53.0", "6.0") + "\r\n";
    std::string flood;
    for (int i = 0; i < 500; ++i) { // some 60 kB of log
        flood += line;
    }
    f.dec.processChunk(flood);
    EXPECT_EQ(f.dec.ignoredMsgs, 500);
    EXPECT_LE(std::filesystem::file_size(path), 4096u);
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    EXPECT_LE(std::filesystem::file_size(path + ".1"), 4096u);
    EXPECT_GT(std::filesystem::file_size(path + ".1"), 4096u - 200u); // full when moved aside
    EXPECT_FALSE(std::filesystem::exists(path + ".2"));
}

TEST(Decoder, LineCutByChunkBoundaryIsDecodedWhole) {
    const std::string line = msg("3", "AAAAAA", "1000", "53.0", "-0.12345") + "\r\n";
    for (std::size_t cut = 1; cut < line.size(); ++cut) {
        Fixture whole, split;
        whole.dec.processChunk(line);
        split.dec.processChunk(line.substr(0, cut));
        split.dec.processChunk(line.substr(cut));
        EXPECT_EQ(split.dec.totalMsgs, 1) << cut;
        EXPECT_EQ(std::memcmp(&whole.cov.table, &split.cov.table, sizeof(PlotTable)), 0)
            << "cut at " << cut;
    }
}

TEST(Decoder, LineEndsLfCrLfAndLoneCr) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        Fixture f;
        const std::string a = msg("3", "A", "1000", "53.0", "6.0");
        const std::string b = msg("3", "B", "1000", "51.0", "4.0");
        f.dec.processChunk(a + end + b + end);
        EXPECT_EQ(f.filledCells(), 2) << "line end " << int(end[0]);
    }
}

TEST(Decoder, LastLineWithoutBreakWaitsForFlush) {
    Fixture f;
    f.dec.processChunk(msg("3", "A", "1000", "53.0", "6.0"));
    EXPECT_EQ(f.dec.totalMsgs, 0);
    f.dec.flushPendingLine();
    EXPECT_EQ(f.filledCells(), 1);
}

TEST(Decoder, OverlongLineKeepsItsFirstBytesWhereverTheChunksAreCut) {
    // A line far longer than any real one: its first MaxPendingLine bytes are decoded, the
    // same whether it lies within one chunk or is cut by a boundary.
    const std::string line = msg("3", "A", "1000", "53.0", "6.0") + std::string(10000, 'x');
    const std::string text = "MSG,3," + std::string(Decoder::MaxPendingLine, 'x') + "\r\n" + line +
                             "\r\n" + msg("3", "B", "1000", "51.0", "4.0") + "\r\n";
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, Decoder::MaxPendingLine + 1,
                            Decoder::MaxPendingLine + 500, text.size() - 50}) {
        Fixture f;
        f.dec.processChunk(text.substr(0, cut));
        f.dec.processChunk(text.substr(cut));
        EXPECT_EQ(f.dec.totalMsgs, 3) << "cut at " << cut;
        EXPECT_EQ(f.filledCells(), 2) << "cut at " << cut;
    }
}

TEST(Decoder, DroppedChunkDropsThePendingLineAndItsTail) {
    Fixture f;
    const std::string line = msg("3", "A", "1000", "53.0", "6.0") + "\r\n";
    f.dec.processChunk(line.substr(0, 20));
    f.dec.dropChunk(line.substr(20, 10));
    f.dec.processChunk(line.substr(30) + line);
    EXPECT_EQ(f.dec.totalMsgs, 1);
    // A dropped chunk that ended on a line break leaves the next line whole.
    f.dec.dropChunk(line);
    f.dec.processChunk(line);
    EXPECT_EQ(f.dec.totalMsgs, 2);
}

TEST(Decoder, ChunkArrivingInsideAHookIsDecodedAfterTheCurrentOne) {
    struct Reentrant final : FeedSink {
        Decoder* dec = nullptr;
        std::string extra;
        void positionRecorded() override {
            if (!extra.empty()) {
                std::string e;
                e.swap(extra);
                dec->processChunk(e);
            }
        }
    } sink;
    Coverage cov;
    Decoder dec(cov);
    dec.setHome(52.0, 5.0);
    dec.setSink(&sink);
    sink.dec = &dec;
    const std::string a = msg("3", "A", "1000", "53.0", "6.0");
    const std::string b = msg("3", "B", "1000", "51.0", "4.0");
    sink.extra = b.substr(10) + "\r\n";
    dec.processChunk(a + "\r\n" + b.substr(0, 10)); // b completes in the re-entrant chunk
    EXPECT_EQ(dec.totalMsgs, 2);
}

struct NorthCase {
    const char* name;
    const char* lon; // of a position one degree north of the station at 52, 5
    int bearing;     // the cell it is recorded in
    double track;    // the furthest contact's course, rounded
};

// The half degree west of north rounds to 360 and is bearing 0, as due north is; bearing 0
// holds both halves of its degree, and the furthest contact keeps the exact course.
const NorthCase NorthCases[] = {
    {"due_north", "5.0", 0, 360.0},
    {"west_of_north_by_0_35_degrees", "4.99", 0, 360.0},
    {"east_of_north_by_0_35_degrees", "5.01", 0, 0.0},
    {"west_of_north_by_0_7_degrees", "4.98", 359, 359.0},
    {"east_of_north_by_0_7_degrees", "5.02", 1, 1.0},
};

class North : public ::testing::TestWithParam<NorthCase> {};

TEST_P(North, CourseRoundingTo360IsBearingZero) {
    const NorthCase& c = GetParam();
    Fixture f;
    f.dec.processChunk(msg("3", "4CA1D5", "1000", "53.0", c.lon) + "\r\n");
    ASSERT_EQ(f.filledCells(), 1);
    EXPECT_GT(f.cov.table[0][c.bearing].distance, 59.0);
    EXPECT_EQ(f.cov.furthest.distance, f.cov.table[0][c.bearing].distance);
    EXPECT_EQ(std::nearbyint(f.cov.furthest.track), c.track);
    EXPECT_EQ(f.sink.contacts, 1);
}

INSTANTIATE_TEST_SUITE_P(Decoder, North, ::testing::ValuesIn(NorthCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Decoder, BearingRoundsHalfToEven) {
    // Half-way courses go to the even degree (not away from zero); 359.5 up to 360 round to
    // 360, which is bearing 0.
    const std::pair<double, int> cases[] = {
        {0.0, 0},    {0.5, 0},     {1.5, 2},      {2.5, 2},          {89.5, 90},
        {90.5, 90},  {358.5, 358}, {359.49, 359}, {359.5, 0},        {359.99, 0},
        {360.0, 0},  {360.5, 0},   {360.51, -1},  {-0.4, 0},         {-0.5, 0},
        {-0.51, -1}, {0.49999, 0}, {1e300, -1},   {std::nan(""), -1}};
    for (const auto& [course, cell] : cases) {
        EXPECT_EQ(bearingCell(course), cell) << course;
    }
}

} // namespace
