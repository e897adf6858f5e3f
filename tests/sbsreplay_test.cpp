// Recorded base-station text: time stamps, line splitting and the replay pace.
// SPDX-License-Identifier: MIT
#include "feed/bytemask.h"
#include "feed/sbsreplay.h"
#include "support/lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace rizuzez;

namespace {

struct TimeCase {
    const char* name;
    const char* date;
    const char* time;
    std::optional<std::int64_t> ms;
};

const TimeCase TimeCases[] = {
    {"epoch", "1970/01/01", "00:00:00.000", 0},
    {"dump1090_stamp", "2026/12/11", "11:49:53.050", 1796989793050},
    {"dashes_and_blanks", " 2000-03-01 ", "00:00:00 ", 951868800000},
    {"leap_day_one_digit_fraction", "2024/02/29", "12:00:00.5", 1709208000500},
    {"nine_digit_fraction_kept_to_ms", "2024/02/29", "12:00:00.123456789", 1709208000123},
    {"empty", "", "", std::nullopt},
    {"no_leap_day", "2023/02/29", "12:00:00.000", std::nullopt},
    {"month_13", "2024/13/01", "12:00:00.000", std::nullopt},
    {"mixed_separators", "2024/01-01", "12:00:00.000", std::nullopt},
    {"no_seconds", "2024/01/01", "12:00", std::nullopt},
    {"hour_24", "2024/01/01", "24:00:00", std::nullopt},
    {"junk_after_time", "2024/01/01", "12:00:00.000x", std::nullopt},
    {"short_year", "24/01/01", "12:00:00", std::nullopt},
};

// Each row of TimeCases runs as its own test, named by the row's name field.
class SbsTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SbsTime, Parses) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(parseSbsDateTime(c.date, c.time), c.ms);
    // The round trip runs only for accepted rows. formatSbsDateTime writes "date,time", so cutting
    // at the first comma gives back the two fields. For example, "12:00:00.5" comes back as
    // "12:00:00.500" and must still parse to 1709208000500.
    if (c.ms) {
        // Formatting gives back the same instant.
        const std::string text = formatSbsDateTime(*c.ms);
        const auto comma = text.find(',');
        EXPECT_EQ(parseSbsDateTime(text.substr(0, comma), text.substr(comma + 1)), c.ms) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SbsTime, ::testing::ValuesIn(TimeCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The pattern is fixed, with milliseconds always written as three digits. -1 becomes the last
// millisecond of 1969, so instants before 1970 count backwards from 1970 and are not cut toward
// zero.
TEST(SbsTimeFormat, WritesTheFixedPattern) {
    EXPECT_EQ(formatSbsDateTime(0), "1970/01/01,00:00:00.000");
    EXPECT_EQ(formatSbsDateTime(1796989793050), "2026/12/11,11:49:53.050");
    EXPECT_EQ(formatSbsDateTime(-1), "1969/12/31,23:59:59.999");
}

struct RecordedCase {
    const char* name;
    const char* line;
    std::optional<std::int64_t> ms;
};

// Fields 7 and 8 hold the generated time and take precedence. Fields 9 and 10 hold the logged time
// and are read only when 7 and 8 are empty. A line that ends after field 7 gives no time. Lines
// other than MSG are read the same way.
const RecordedCase RecordedCases[] = {
    {"generated_time",
     "MSG,3,1,1,406B90,1,2026/12/11,11:49:53.050,2026/12/11,11:49:53.351,,35975,,,,,,,,,,0",
     1796989793050},
    {"logged_time_when_generated_is_empty",
     "MSG,3,1,1,406B90,1,,,2026/12/11,11:49:53.351,,35975,,,,,,,,,,0", 1796989793351},
    {"no_time_at_all", "MSG,3,,,3440CD,,,,,,,9575,,,48.61166,2.52599,,,0,0,0,0", std::nullopt},
    {"short_line", "MSG,8,1,1,400AFE,1,2019/10/20", std::nullopt},
    {"other_message_type",
     "STA,,5,179,400AE7,10103,2008/11/28,14:58:51.153,2008/11/28,14:58:51.153,RM", 1227884331153},
};

class RecordedTime : public ::testing::TestWithParam<RecordedCase> {};

TEST_P(RecordedTime, ReadsFieldsSevenToTen) {
    EXPECT_EQ(recordedTimeMs(GetParam().line), GetParam().ms);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordedTime, ::testing::ValuesIn(RecordedCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct SplitCase {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    std::uint64_t truncated;
};

// This is one character longer than LineSplitter::MaxLine. Parts of it build lines just over, or
// exactly at, the limit.
const std::string Overlong(LineSplitter::MaxLine + 1, 'x');

// A line over MaxLine is cut to MaxLine and counted once in truncatedLines. The rest of it, up to
// the next break, is dropped, so the "yy" in the pieces row never appears. A CR at the end of one
// piece and an LF at the start of the next make one break, not two.
const SplitCase SplitCases[] = {
    {"crlf", {"a\r\nb\r\n"}, {"a", "b"}, 0},
    {"lf_only", {"a\nb\n"}, {"a", "b"}, 0},
    {"lone_cr", {"a\rb\r"}, {"a", "b"}, 0},
    {"crlf_cut_between_cr_and_lf", {"a\r", "\nb\r\n"}, {"a", "b"}, 0},
    {"line_cut_in_the_middle", {"MS", "G,1", "\r\nx"}, {"MSG,1", "x"}, 0},
    {"empty_lines_dropped", {"\r\n\r\na\n\n\rb\r\n"}, {"a", "b"}, 0},
    {"last_line_without_break", {"a\r\nb"}, {"a", "b"}, 0},
    {"overlong_line_in_one_piece",
     {"a\n" + Overlong + "\nb\n"},
     {"a", Overlong.substr(0, LineSplitter::MaxLine), "b"},
     1},
    {"overlong_line_in_pieces",
     {"a\n", Overlong.substr(0, 100), Overlong.substr(100), "yy\nb"},
     {"a", Overlong.substr(0, LineSplitter::MaxLine), "b"},
     1},
    {"line_of_exactly_max_kept_whole",
     {Overlong.substr(1, 10), Overlong.substr(11) + "\r", "\nb"},
     {Overlong.substr(1), "b"},
     0},
};

class Splitter : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitter, CutsLines) {
    const SplitCase& c = GetParam();
    // Lines are emitted through the callback as breaks are found. finish must come after the last
    // feed so that a last line without a break is emitted.
    LineSplitter s;
    std::vector<std::string> got;
    auto emit = [&got](std::string_view l) { got.emplace_back(l); };
    for (const std::string& p : c.pieces) {
        s.feed(p, emit);
    }
    s.finish(emit);
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(s.truncatedLines(), c.truncated);
}

INSTANTIATE_TEST_SUITE_P(Table, Splitter, ::testing::ValuesIn(SplitCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The widest vectors at hand find the line breaks the portable masks find, bit for bit.
TEST(Splitter, BlockMasksAgreeWithThePortableOnes) {
    // The text holds 70 blocks of 64 bytes. The masks start one byte in, so the blocks sit off
    // their natural alignment, and only 69 blocks are checked so that every one fits inside the
    // text. Each byte takes the top 8 bits r of a linear congruential step: r below 20 gives CR,
    // 20 to 39 gives LF, and anything else is the byte r itself.
    std::string text(64 * 70, 'a');
    std::uint32_t seed = 7;
    for (char& c : text) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t r = seed >> 24;
        c = r < 20 ? '\r' : r < 40 ? '\n' : static_cast<char>(r);
    }
    std::vector<std::uint64_t> masks(70);
    // lineBreakMasks fills one 64-bit word per block. Bit i is set when byte i of that block is LF
    // or CR, which is exactly what the loop below rebuilds by hand.
    lineBreakMasks(text.data() + 1, 69, masks.data());
    for (std::size_t k = 0; k < 69; ++k) {
        const char* block = text.data() + 1 + 64 * k;
        std::uint64_t want = 0;
        for (int i = 0; i < 64; ++i) {
            want |= static_cast<std::uint64_t>(block[i] == '\n' || block[i] == '\r') << i;
        }
        ASSERT_EQ(masks[k], want) << "block " << k;
        ASSERT_EQ(byteMask64(block, text.data() + text.size(), '\n', '\r'), want) << "block " << k;
    }
}

// Random text of short and long lines, breaks of every kind near block edges, cut anywhere.
TEST(Splitter, AgreesWithTheRuleOnRandomTextAndCuts) {
    std::uint32_t seed = 12345;
    // next(n) returns a value in [0, n) taken from bits 8 and up of the same kind of generator.
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char letters[] = {'a', ',', 'M', ' '};
    const std::uint32_t breakOneIn[] = {3, 80, 6000}; // short lines, real ones, overlong ones
    // Rounds cycle through the three break rates. Every third round uses texts of up to 20000
    // characters, so that long stretches without a break occur.
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::uint32_t length = next(round % 3 == 2 ? 20000 : 1500);
        for (std::uint32_t i = 0; i < length; ++i) {
            text += next(breakOneIn[round % 3]) == 0 ? (next(2) ? '\r' : '\n') : letters[next(4)];
        }
        LineSplitter s;
        std::vector<std::string> got;
        auto emit = [&got](std::string_view l) { got.emplace_back(l); };
        for (std::size_t at = 0; at < text.size();) {
            // Pieces are 1 to 300 bytes long, and the last piece is shortened to what remains, so
            // breaks fall at every kind of cut.
            const std::size_t n = std::min<std::size_t>(1 + next(300), text.size() - at);
            s.feed(std::string_view(text).substr(at, n), emit);
            at += n;
        }
        s.finish(emit);
        // recordedLines with the same MaxLine is the reference rule. The splitter must match it
        // line for line.
        ASSERT_EQ(got, rizuzez::testing::recordedLines(text, LineSplitter::MaxLine))
            << "round " << round;
    }
}

// A line recorded at the given second and millisecond of 2024/05/01 10:00 (negative: no time).
std::string at(int second, int ms) {
    // A negative second gives a line whose time fields are all empty.
    if (second < 0) {
        return "MSG,8,,,405F11,,,,,,,,,,,,,,,,,";
    }
    char buf[128];
    std::snprintf(buf, sizeof buf, "MSG,8,1,1,405F11,1,2024/05/01,10:00:%02d.%03d,,,,,,,,,,,,,,0",
                  second, ms);
    return buf;
}

struct PaceCase {
    const char* name;
    std::vector<std::string> lines; // "" marks a new pass
    std::vector<std::int64_t> due;
};

// Due times count from the first timed line. An untimed line takes the previous due time, and one
// before any timed line gets 0. A line earlier than the one before it is also due at the previous
// time, as 10.2 s after 10.5 s shows with 500, 500. After a jump back, pacing continues from the
// new time: 5 s is due at 1000 and 6.5 s at 2500. After newPass, the first line here comes 1000 ms
// after the last due time of the pass before.
const PaceCase PaceCases[] = {
    {"follows_recorded_times", {at(10, 0), at(10, 250), at(12, 0)}, {0, 250, 2000}},
    {"untimed_lines_go_with_the_previous",
     {at(-1, 0), at(10, 0), at(-1, 0), at(11, 0)},
     {0, 0, 0, 1000}},
    {"slightly_earlier_line_goes_right_after",
     {at(10, 0), at(10, 500), at(10, 200), at(11, 0)},
     {0, 500, 500, 1000}},
    {"jump_back_continues_from_previous",
     {at(30, 0), at(31, 0), at(5, 0), at(6, 500)},
     {0, 1000, 1000, 2500}},
    {"new_pass_after_a_gap",
     {at(10, 0), at(11, 0), "", at(10, 0), at(10, 100)},
     {0, 1000, 2000, 2100}},
};

class Pacer : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pacer, GivesDueTimes) {
    const PaceCase& c = GetParam();
    ReplayPacer p;
    std::vector<std::int64_t> due;
    // An empty string in the table is not a line: it calls newPass and gives no due time.
    for (const std::string& l : c.lines) {
        if (l.empty()) {
            p.newPass();
        } else {
            due.push_back(p.dueMs(l));
        }
    }
    EXPECT_EQ(due, c.due);
}

INSTANTIATE_TEST_SUITE_P(Table, Pacer, ::testing::ValuesIn(PaceCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
