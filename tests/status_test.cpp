// Rate line, count abbreviations, auto-save indicator panels and the range label.
// SPDX-License-Identifier: MIT
#include "display/status.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace rizuzez;

namespace {

struct CountCase {
    std::int32_t n;
    const char* text;
};

// abbreviateCount truncates rather than rounds, so 1999 gives "1k" and 999999 gives "999k".
// Negative inputs are read as the unsigned 32-bit value of the same bits: -1 is 4294967295, shown
// as "4G".
TEST(Status, abbreviateCount) {
    const CountCase cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1k"},
        {1999, "1k"},
        {45678, "45k"},
        {999999, "999k"},
        {1000000, "1M"},
        {999999999, "999M"},
        {1000000000, "1G"},
        {std::numeric_limits<std::int32_t>::max(), "2G"},
        // Wrapped past 2^31 - 1: read as the unsigned count it stands for.
        {std::numeric_limits<std::int32_t>::min(), "2G"},
        {-1, "4G"},
    };
    for (const CountCase& c : cases) {
        // Streaming c.n names the failing input in the test output.
        EXPECT_EQ(abbreviateCount(c.n), c.text) << c.n;
    }
}

struct RateCase {
    const char* name;
    std::vector<std::int32_t> perTick; // messages counted before each tick
    std::vector<std::int64_t> rates;   // the rate shown after each tick
};

// The expected rates are the sum of the last ten ticks divided by ten, truncated. Steady 12s give
// 12/10 = 1, then 24/10 = 2, up to 120/10 = 12. A lone 19 shows 1 for ten ticks and drops to 0 on
// the eleventh. A lone 9 never reaches 1. Ten int32 maxima sum past 2^31 but still yield
// 2147483647, so the sum must be kept wider than int32.
TEST(Status, RateHistory) {
    const RateCase cases[] = {
        {"first_tick_fifty", {50}, {5}},
        {"steady_twelve",
         {12, 12, 12, 12, 12, 12, 12, 12, 12, 12},
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 12}},
        {"nineteen_once", {19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"nine_once", {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ten_largest_counts_do_not_overflow",
         std::vector<std::int32_t>(10, std::numeric_limits<std::int32_t>::max()),
         {214748364, 429496729, 644245094, 858993458, 1073741823, 1288490188, 1503238552,
          1717986917, 1932735282, 2147483647}},
    };
    for (const RateCase& c : cases) {
        RateHistory h;
        for (std::size_t i = 0; i < c.perTick.size(); ++i) {
            std::int32_t thisSecond = c.perTick[i];
            // updateRateStatus takes the per-second counter by reference and must reset it to
            // zero, which the next line checks.
            const std::string line = h.updateRateStatus(thisSecond, 0, 0);
            EXPECT_EQ(thisSecond, 0) << c.name;
            EXPECT_EQ(h.rate(), c.rates[i]) << c.name << " tick " << i + 1;
            EXPECT_EQ(line, "Msg rate: " + std::to_string(c.rates[i]) +
                                " msgs/sec - Total msgs: 0 - Ignored msgs: 0")
                << c.name;
        }
    }
}

// Ten ticks of 12 give a rate of 12. Another tick of 0 drops one 12 from the window, leaving
// 108/10 = 10. The totals go through abbreviateCount, so -2 shows as "4G" and 2147483647 shows as
// "2G".
TEST(Status, RateLineText) {
    RateHistory h;
    std::int32_t thisSecond = 0;
    for (int i = 0; i < 9; ++i) {
        thisSecond = 12;
        h.updateRateStatus(thisSecond, 0, 0);
    }
    thisSecond = 12;
    EXPECT_EQ(h.updateRateStatus(thisSecond, 45678, 3),
              "Msg rate: 12 msgs/sec - Total msgs: 45k - Ignored msgs: 3");
    thisSecond = 0;
    EXPECT_EQ(h.updateRateStatus(thisSecond, -2, 2147483647),
              "Msg rate: 10 msgs/sec - Total msgs: 4G - Ignored msgs: 2G");
}

struct PanelCase {
    const char* name;
    AutoSaveSettings settings;
    AutoSavePanels panels;
};

// interval sets every field the panels read, starting from default settings.
AutoSaveSettings interval(AutoSavePeriod period, bool plot, bool out, bool clear) {
    AutoSaveSettings s;
    s.period = period;
    s.plotFiles = plot;
    s.outline = out;
    s.clearAfter = clear;
    return s;
}

// A false flag gives an empty panel. The default settings turn PLOT and OUT on and CLR off. For
// EveryPass the period panel is std::nullopt rather than any text.
TEST(Status, AutoSavePanels) {
    using enum AutoSavePeriod;
    const PanelCase cases[] = {
        {"defaults", AutoSaveSettings{}, {"AUTO OFF", "PLOT", "OUT", ""}},
        {"one_hour_clear", interval(OneHour, true, true, true), {"AUTO 1HR", "PLOT", "OUT", "CLR"}},
        {"six_hours_nothing", interval(SixHours, false, false, false), {"AUTO 6HRS", "", "", ""}},
        {"twelve_hours_out",
         interval(TwelveHours, false, true, false),
         {"AUTO 12HRS", "", "OUT", ""}},
        {"twenty_four_plot",
         interval(TwentyFourHours, true, false, true),
         {"AUTO 24HRS", "PLOT", "", "CLR"}},
        {"none_checked_keeps_the_period",
         interval(EveryPass, true, true, false),
         {std::nullopt, "PLOT", "OUT", ""}},
    };
    for (const PanelCase& c : cases) {
        EXPECT_EQ(autoSaveIndicators(c.settings), c.panels) << c.name;
    }
}

// rangeLabel writes the whole number followed by " NM".
TEST(Status, RangeLabel) {
    EXPECT_EQ(rangeLabel(300), "Range: 300 NM");
    EXPECT_EQ(rangeLabel(75), "Range: 75 NM");
    EXPECT_EQ(rangeLabel(240), "Range: 240 NM");
}

} // namespace
