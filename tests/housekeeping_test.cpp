// Housekeeping with a hand-moved clock and real files: the 61-tick pass, the blacklist
// reload, the automatic saves and their schedule, the clearing and the status text.
// SPDX-License-Identifier: MIT
#include "app/housekeeping.h"

#include "app/blacklist.h"
#include "support/fakeclock.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>

#include <stdexcept>

using namespace rizuzez;
using namespace rizuzez::testing;

namespace {

// Stands for the No auto save menu entry; every maps it to AutoSavePeriod::Off.
constexpr int NoAutoSave = -1;
// Not one of the hours every knows, so it falls through to EveryPass.
constexpr int NoInterval = 0; // neither "No auto save" nor an interval checked

// Builds the menu state: hours picks the period, and any value other than -1, 1, 6, 12 or 24 means
// a save on every pass. The flags choose the plot files, the outline and clearing after a save.
AutoSaveSettings every(int hours, bool plot = true, bool out = true, bool clear = false) {
    AutoSaveSettings a;
    a.period = hours == NoAutoSave ? AutoSavePeriod::Off
               : hours == 1        ? AutoSavePeriod::OneHour
               : hours == 6        ? AutoSavePeriod::SixHours
               : hours == 12       ? AutoSavePeriod::TwelveHours
               : hours == 24       ? AutoSavePeriod::TwentyFourHours
                                   : AutoSavePeriod::EveryPass;
    a.plotFiles = plot;
    a.outline = out;
    a.clearAfter = clear;
    return a;
}

class Housekeeping : public ::testing::Test {
protected:
    // Each test gets its own data folder, seeded with the default blacklist, an outline writer,
    // one coverage cell, a furthest record and its texts. Saves and clears then have something to
    // write and something to wipe.
    void SetUp() override {
        station.dataDir = dir.str() + "/rizuzez1/";
        fs::create_directories(station.dataDir);
        writeFile(station.blacklistFile(), std::string(DefaultBlacklistText));
        // The fake writer records when it was called, checks that it runs inside a save, and moves
        // the clock on by exportSeconds, so the next save is measured from the end of a slow
        // export. Its file is named by the time the export began.
        inputs.exportOutline = [this] {
            exports.push_back(clock.now());
            EXPECT_TRUE(station.savingInProgress);
            clock.advanceSeconds(exportSeconds); // a slow export
            const fs::path out = dir.path() / "outlines" /
                                 ("rizuzez." + formatDateTimeStamp(exports.back()) + ".out");
            writeFile(out, "outline\r\n");
            return true;
        };
        station.coverage.table[0][45] = {150.0, 51.0, 1.0};
        station.coverage.furthest = {150.0, 45.2, 51.0, 1.0, 8000};
        station.coverage.texts = {.modeSId = "4CA1D5",
                                  .lat = "51.00",
                                  .lon = "1.00",
                                  .altitude = "8000",
                                  .distance = "150.0",
                                  .track = "45.2"};
    }
    // Runs ticks until a pass; returns how many it took.
    int untilPass(HousekeepingResult* last = nullptr) {
        // A pass comes at most once every 61 ticks, so 200 leaves room for a full cycle from any
        // count; a tick that does not pass must neither save nor schedule.
        for (int n = 1; n <= 200; ++n) {
            const HousekeepingResult r = runHousekeeping(station, inputs);
            if (r.passed) {
                if (last) {
                    *last = r;
                }
                return n;
            }
            EXPECT_FALSE(r.saved);
            EXPECT_FALSE(r.nextAutoSave);
        }
        ADD_FAILURE() << "no pass in 200 ticks";
        return -1;
    }
    // START at the given time with the given menu.
    std::optional<std::string> start(LocalDateTime t, AutoSaveSettings a) {
        // The clock is set before starting, because the schedule is timed from the clock's current
        // time, as autoSaveStart shows.
        clock.set(t);
        inputs.autoSave = a;
        return startAutoSaveSchedule(station, a, inputs.separators);
    }
    bool exists(const std::string& name) const {
        return fs::exists(fs::path(station.dataDir) / name);
    }
    // Dated and timed plot files in the data folder ("rizuzez1.yyyy-...").
    std::vector<std::string> timedFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(station.dataDir)) {
            // rfind at position 0 tests for the prefix; the 2 is the first digit of the year in
            // the timed names, which keeps files without a date stamp out.
            if (e.path().filename().string().rfind("rizuzez1.2", 0) == 0) {
                names.push_back(e.path().filename().string());
            }
        }
        return names;
    }

    // Members are built in declaration order, and station takes the clock, so clock must stay
    // declared before station.
    TempDir dir;
    HandClock clock{{2011, 6, 19, 10, 0, 0, 0}};
    Station station{clock};
    HousekeepingInputs inputs;
    std::vector<LocalDateTime> exports;
    // Seconds each fake export adds to the clock; 0 unless a test sets it.
    double exportSeconds = 0;
};

TEST_F(Housekeeping, PassesOnEvery61stRunningTick) {
    std::vector<int> passes;
    for (int tick = 1; tick <= 183; ++tick) {
        if (runHousekeeping(station, inputs).passed) {
            passes.push_back(tick);
        }
        // The counter runs up from 1 and wraps to 0 on the tick that passes, so the passes fall on
        // ticks 61, 122 and 183.
        EXPECT_EQ(station.schedule.housekeepingTicks, tick % 61);
    }
    EXPECT_EQ(passes, (std::vector<int>{61, 122, 183}));
}

TEST_F(Housekeeping, StartingTheFeedKeepsTheCount) {
    for (int i = 0; i < 40; ++i) {
        runHousekeeping(station, inputs);
    }
    // Stopped: the window calls nothing. Started again:
    start({2011, 6, 19, 12, 0, 0, 0}, every(1));
    // START leaves the tick count alone: after 40 ticks the next pass is 21 ticks away, then a
    // full 61.
    EXPECT_EQ(station.schedule.housekeepingTicks, 40);
    EXPECT_EQ(untilPass(), 21);
    EXPECT_EQ(untilPass(), 61);
}

TEST_F(Housekeeping, ReloadsTheBlacklistAndKeepsItWhenUnreadable) {
    untilPass();
    // The first pass reloads the file written in SetUp.
    EXPECT_EQ(station.decoder.blacklist,
              "400C7D  //THE FAMOUS G-STRI, THE MOTHER OF ALL SPIKES\r\n");

    writeFile(station.blacklistFile(), "1\r\n2\r\n3\r\n4\r\n\r\n3c65a1\r\nabcdef bad one\r\n");
    HousekeepingResult r;
    untilPass(&r);
    EXPECT_TRUE(r.blacklistReloaded);
    // The first five lines are skipped, the empty fifth one included, and the rest are
    // upper-cased, their text after the ID too, each ending in CR LF.
    EXPECT_EQ(station.decoder.blacklist, "3C65A1\r\nABCDEF BAD ONE\r\n");

    // A deleted file and a folder in its place must both fail the reload, keep the last good list
    // and still let the pass go on to the auto-save.
    for (const bool folder : {false, true}) {
        fs::remove(station.blacklistFile());
        if (folder) {
            fs::create_directories(station.blacklistFile());
        }
        // Still due: the auto-save test runs after a failed reload.
        start({2011, 6, 19, 10, 0, 0, 0}, every(1, true, false));
        clock.set({2011, 6, 19, 11, 30, 0, 0});
        untilPass(&r);
        EXPECT_FALSE(r.blacklistReloaded);
        // The pass completed, so the counter wrapped to 0.
        EXPECT_EQ(station.schedule.housekeepingTicks, 0);
        EXPECT_EQ(station.decoder.blacklist, "3C65A1\r\nABCDEF BAD ONE\r\n");
        EXPECT_TRUE(r.saved);
    }
}

TEST_F(Housekeeping, ABlacklistBeyondTheBoundIsNotReadAndTheOldOneStays) {
    const std::string header = "1\r\n2\r\n3\r\n4\r\n\r\n";
    const std::string entry = "3c65a1  //a comment\r\n";
    std::string atBound = header;
    // Adds whole entries while the next one still fits, then pads with x up to exactly
    // MaxBlacklistBytes, so this file sits right on the bound and is read.
    while (atBound.size() + entry.size() <= MaxBlacklistBytes) {
        atBound += entry;
    }
    atBound.resize(MaxBlacklistBytes, 'x');
    writeFile(station.blacklistFile(), atBound);
    HousekeepingResult r;
    untilPass(&r);
    ASSERT_TRUE(r.blacklistReloaded) << r.blacklistError;
    EXPECT_TRUE(station.decoder.blacklist.contains("3C65A1"));

    // The same content plus a header and one more entry goes past the bound, so the file is not
    // read at all: 4CA1D5 stays absent and 3C65A1 from the previous load stays.
    writeFile(station.blacklistFile(), header + "4ca1d5\r\n" + atBound);
    untilPass(&r);
    EXPECT_FALSE(r.blacklistReloaded);
    EXPECT_NE(r.blacklistError.find("is larger than 4 MB (4194304 bytes)"), std::string::npos)
        << r.blacklistError;
    EXPECT_TRUE(station.decoder.blacklist.contains("3C65A1"));
    EXPECT_FALSE(station.decoder.blacklist.contains("4CA1D5"));
}

TEST_F(Housekeeping, StartSchedulesTheFirstSave) {
    inputs.separators = {'.', '-'};
    // Six hours after 14:05 gives 20:05, printed with the given date and time separators; once the
    // separators are reset, slash and colon are used.
    EXPECT_EQ(start({2009, 6, 21, 14, 5, 0, 0}, every(6)), "Next AutoSave: 21.06.09 20-05 LT");
    // autoSaveStart records the START time itself, in the day units toDays uses.
    EXPECT_EQ(station.schedule.autoSaveStart, toDays({2009, 6, 21, 14, 5, 0, 0}));
    inputs.separators = {};
    // One hour after 23:30 rolls over to the next day at 00:30.
    EXPECT_EQ(start({2011, 6, 19, 23, 30, 0, 0}, every(1)), "Next AutoSave: 20/06/11 00:30 LT");
    EXPECT_EQ(start({2011, 6, 19, 8, 0, 0, 0}, every(24)), "Next AutoSave: 20/06/11 08:00 LT");
    EXPECT_EQ(start({2011, 6, 19, 8, 0, 0, 0}, every(12)), "Next AutoSave: 19/06/11 20:00 LT");
    // With no interval checked, the first save is due at the START time itself.
    EXPECT_EQ(start({2011, 6, 19, 8, 0, 0, 0}, every(NoInterval)),
              "Next AutoSave: 19/06/11 08:00 LT");
    const double before = station.schedule.nextAutoSave;
    // Choosing no auto save returns nothing and leaves the previous due time as it was.
    EXPECT_EQ(start({2011, 6, 19, 9, 0, 0, 0}, every(NoAutoSave)), std::nullopt);
    EXPECT_EQ(station.schedule.nextAutoSave, before);
}

// One due-time case: when START happens, the interval, when the pass happens, whether it saves,
// and what the saved files and status text then say.
struct DueCase {
    const char* name;
    LocalDateTime startAt;
    int hours;
    LocalDateTime passAt;
    bool saves;
    const char* stamp;        // the timed files' date-time
    const char* nextAutoSave; // after the save
};

// Each saving case adds the 90-second export. A pass just after 11:00:00 ends at about 11:01:30,
// so the next save is due an hour later and shown as 12:01. A pass exactly at the due time does
// not save, because it must be strictly later. A 24-hour interval started on a month's last day
// lands in the next month.
const DueCase DueCases[] = {
    {"NotYetDue", {2011, 6, 19, 10, 0, 0, 0}, 1, {2011, 6, 19, 10, 59, 59, 0}, false, "", ""},
    {"ExactlyDue", {2011, 6, 19, 10, 0, 0, 0}, 1, {2011, 6, 19, 11, 0, 0, 0}, false, "", ""},
    {"JustPastDue",
     {2011, 6, 19, 10, 0, 0, 0},
     1,
     {2011, 6, 19, 11, 0, 0, 1},
     true,
     "2011-06-19.11-00",
     "Next AutoSave: 19/06/11 12:01 LT"},
    {"AcrossMidnight",
     {2011, 6, 19, 23, 30, 0, 0},
     1,
     {2011, 6, 20, 0, 30, 30, 0},
     true,
     "2011-06-20.00-30",
     "Next AutoSave: 20/06/11 01:32 LT"},
    {"SixHoursNotDue", {2011, 6, 19, 14, 5, 0, 0}, 6, {2011, 6, 19, 20, 4, 0, 0}, false, "", ""},
    {"TwentyFourHoursAcrossMonth",
     {2011, 6, 30, 8, 0, 0, 0},
     24,
     {2011, 7, 1, 8, 0, 10, 0},
     true,
     "2011-07-01.08-00",
     "Next AutoSave: 02/07/11 08:01 LT"},
};

// Adds the case parameter to the Housekeeping fixture, so TEST_P gets the same SetUp and members.
class HousekeepingDue : public Housekeeping, public ::testing::WithParamInterface<DueCase> {};

TEST_P(HousekeepingDue, SavesOnlyWhenStrictlyLaterThanNextAutoSave) {
    const DueCase& c = GetParam();
    start(c.startAt, every(c.hours));
    // Kept to check that a pass which does not save leaves the due time untouched.
    const double due = station.schedule.nextAutoSave;
    clock.set(c.passAt);
    exportSeconds = 90; // the outline takes a minute and a half
    HousekeepingResult r;
    untilPass(&r);
    EXPECT_EQ(r.saved, c.saves);
    EXPECT_FALSE(station.savingInProgress);
    if (!c.saves) {
        EXPECT_FALSE(r.plotFiles);
        EXPECT_FALSE(r.nextAutoSave);
        EXPECT_TRUE(exports.empty());
        EXPECT_EQ(station.schedule.nextAutoSave, due);
        EXPECT_TRUE(timedFiles().empty());
        return;
    }
    const std::string stamp = c.stamp;
    ASSERT_TRUE(r.plotFiles);
    // Three plot files: the .dat, the .max and the .hex, which holds the ID seeded in SetUp.
    EXPECT_EQ(r.plotFiles->written.size(), 3u);
    EXPECT_TRUE(exists("rizuzez1." + stamp + ".dat"));
    EXPECT_TRUE(exists("rizuzez1." + stamp + ".max"));
    EXPECT_EQ(readFile(fs::path(station.dataDir) / ("rizuzez1." + stamp + ".hex")), "4CA1D5\r\n");
    EXPECT_EQ(r.outlineWritten, true);
    // The fake writer names the outline by the export's start, which is the pass time, so it
    // shares the plot files' stamp.
    EXPECT_TRUE(fs::exists(dir.path() / "outlines" / ("rizuzez." + stamp + ".out")));
    // The next save falls one interval after the end of this one.
    LocalDateTime after = c.passAt;
    // 90 seconds as a fraction of a day, the unit toDays and fromDays work in.
    after = fromDays(toDays(after) + 90.0 / 86400.0);
    EXPECT_EQ(fromDays(station.schedule.nextAutoSave),
              fromDays(toDays(after) + autoSaveIntervalDays(every(c.hours).period)));
    EXPECT_EQ(r.nextAutoSave, c.nextAutoSave);
    EXPECT_FALSE(r.cleared);
    // Saving without clearAfter leaves the seeded cell as it was.
    EXPECT_EQ(station.coverage.table[0][45].distance, 150.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HousekeepingDue, ::testing::ValuesIn(DueCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The menu read at the tick rules, not the one given at START: with every(1) scheduled but No auto
// save chosen now, a pass days later still does not save.
TEST_F(Housekeeping, NoAutoSaveNeverSaves) {
    start({2011, 6, 19, 10, 0, 0, 0}, every(1));
    inputs.autoSave = every(NoAutoSave); // as the menu reads at the tick
    clock.set({2011, 6, 25, 0, 0, 0, 0});
    HousekeepingResult r;
    untilPass(&r);
    EXPECT_TRUE(r.passed);
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(exports.empty());
}

// With no interval, the due time is the last save or START time, so a save needs the clock to have
// moved at all; the hand clock stays still while ticks run, hence the 61-second steps.
TEST_F(Housekeeping, NoIntervalCheckedSavesOnEveryPass) {
    start({2011, 6, 19, 10, 0, 0, 0}, every(NoInterval));
    HousekeepingResult r;
    untilPass(&r); // the clock has not moved: not strictly later
    EXPECT_FALSE(r.saved);
    for (int pass = 0; pass < 2; ++pass) {
        clock.advanceSeconds(61);
        untilPass(&r);
        EXPECT_TRUE(r.saved);
        // After each save the next one is due at once, at the save time itself.
        EXPECT_EQ(station.schedule.nextAutoSave, toDays(clock.now()));
    }
    EXPECT_EQ(exports.size(), 2u);
    // Named by the minute of each save: 10:01 and 10:02 after two 61-second steps.
    EXPECT_TRUE(exists("rizuzez1.2011-06-19.10-01.dat"));
    EXPECT_TRUE(exists("rizuzez1.2011-06-19.10-02.dat"));
}

// The plot file written must hold the coverage as it stood before the clear.
TEST_F(Housekeeping, ClearsAfterSavingTheCoverageAsItWas) {
    start({2011, 6, 19, 10, 0, 0, 0}, every(1, true, true, true));
    clock.set({2011, 6, 19, 11, 5, 0, 0});
    const PlotTable before = station.coverage.table;
    HousekeepingResult r;
    untilPass(&r);
    ASSERT_TRUE(r.saved);
    EXPECT_TRUE(r.cleared);
    PlotTable saved;
    ASSERT_EQ(readPlotTable((fs::path(station.dataDir) / "rizuzez1.2011-06-19.11-05.dat").string(),
                            saved),
              PlotFileStatus::Ok);
    // PlotTable is compared as raw bytes, so every cell, not just the seeded one, must come back
    // from the file unchanged.
    EXPECT_EQ(std::memcmp(&saved, &before, sizeof saved), 0);
    // Cleared: distances and the record to 0, the ID box emptied, the rest kept.
    EXPECT_EQ(station.coverage.table[0][45].distance, 0.0);
    EXPECT_EQ(station.coverage.table[0][45].lat, 51.0);
    EXPECT_EQ(station.coverage.furthest.distance, 0.0);
    EXPECT_EQ(station.coverage.furthest.altitude, 0.0);
    EXPECT_EQ(station.coverage.texts.modeSId, "");
    EXPECT_EQ(station.coverage.texts.distance, "150.0");
}

TEST_F(Housekeeping, ClearWithoutSavesWritesNothing) {
    // Clearing only, with plot files and outline off: the pass counts as a save, writes nothing,
    // still clears, and schedules 22:00, six hours after the 16:00:01 pass.
    start({2011, 6, 19, 10, 0, 0, 0}, every(6, false, false, true));
    clock.set({2011, 6, 19, 16, 0, 1, 0});
    HousekeepingResult r;
    untilPass(&r);
    EXPECT_TRUE(r.saved);
    EXPECT_FALSE(r.plotFiles);
    EXPECT_FALSE(r.outlineWritten);
    EXPECT_TRUE(exports.empty());
    EXPECT_TRUE(r.cleared);
    EXPECT_EQ(station.coverage.furthest.distance, 0.0);
    EXPECT_EQ(r.nextAutoSave, "Next AutoSave: 19/06/11 22:00 LT");
    EXPECT_TRUE(timedFiles().empty());
}

TEST_F(Housekeeping, FailingOutlineExportDoesNotStopTheSchedule) {
    // An export that throws: housekeeping must catch it, end the saving state and carry on.
    inputs.exportOutline = [this]() -> bool {
        EXPECT_TRUE(station.savingInProgress);
        throw std::runtime_error("disk full");
    };
    start({2011, 6, 19, 10, 0, 0, 0}, every(1, true, true, true));
    clock.set({2011, 6, 19, 11, 0, 30, 0});
    HousekeepingResult r;
    untilPass(&r);
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.outlineWritten, false);
    EXPECT_TRUE(exists("rizuzez1.2011-06-19.11-00.dat"));
    EXPECT_FALSE(station.savingInProgress);
    EXPECT_FALSE(r.cleared); // the outline was not written: the coverage is kept
    // The throw came before the clock moved, so the next save is due an hour after the 11:00:30
    // pass, shown as 12:00.
    EXPECT_EQ(r.nextAutoSave, "Next AutoSave: 19/06/11 12:00 LT");

    // With no writer set at all, the save still goes on; 12:01 is past the 12:00:30 due time.
    inputs.exportOutline = nullptr; // no outline writer at all
    clock.set({2011, 6, 19, 12, 1, 0, 0});
    untilPass(&r);
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.outlineWritten, false);
}

// The coverage is cleared after a save only when every save that was asked for succeeded;
// otherwise it is kept and the result says why.
enum class Outline { Written, Failed, Off };
// One clearing scenario: whether the timed .dat save fails, what happens to the outline, whether a
// clear was asked for, and whether it should happen.
struct ClearCase {
    const char* name;
    bool plotFails; // a folder stands at the timed .dat's name: the save fails after its commit
    Outline outline;
    bool clearAfter;
    bool cleared;
};

// A clear happens only with clearAfter set, the plot save succeeding, and the outline either
// written or turned off; a failed outline or plot save keeps the coverage and sets clearRefused.
const ClearCase ClearCases[] = {
    {"PlotOkOutlineOkClear", false, Outline::Written, true, true},
    {"PlotOkOutlineFailedClear", false, Outline::Failed, true, false},
    {"PlotOkOutlineOffClear", false, Outline::Off, true, true},
    {"PlotFailedOutlineOkClear", true, Outline::Written, true, false},
    {"PlotFailedOutlineFailedClear", true, Outline::Failed, true, false},
    {"PlotFailedOutlineOffClear", true, Outline::Off, true, false},
    {"PlotOkOutlineOkKeep", false, Outline::Written, false, false},
    {"PlotFailedOutlineFailedKeep", true, Outline::Failed, false, false},
};

// googletest prints a parameter through a PrintTo overload found beside its type; this one prints
// just the case name instead of raw bytes.
void PrintTo(const ClearCase& c, std::ostream* os) {
    *os << c.name;
}

class HousekeepingClear : public Housekeeping, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(HousekeepingClear, ClearsOnlyWhenEverySaveAskedForSucceeded) {
    const ClearCase& c = GetParam();
    if (c.plotFails) {
        // A folder at the exact name the 11:05 save will use makes writing that file fail.
        fs::create_directories(fs::path(station.dataDir) / "rizuzez1.2011-06-19.11-05.dat");
    }
    if (c.outline == Outline::Failed) {
        // An outline writer that reports failure without throwing.
        inputs.exportOutline = [] { return false; };
    }
    start({2011, 6, 19, 10, 0, 0, 0}, every(1, true, c.outline != Outline::Off, c.clearAfter));
    // The pass falls at 11:05, five minutes after the due time, and no export time is added, so
    // the next save lands at 12:05.
    clock.set({2011, 6, 19, 11, 5, 0, 0});
    HousekeepingResult r;
    untilPass(&r);
    ASSERT_TRUE(r.saved);
    ASSERT_TRUE(r.plotFiles);
    EXPECT_EQ(r.plotFiles->saved(), !c.plotFails);
    EXPECT_EQ(r.cleared, c.cleared);
    // clearRefused is set only when a clear was asked for and not done.
    EXPECT_EQ(r.clearRefused, c.clearAfter && !c.cleared);
    EXPECT_EQ(station.coverage.table[0][45].distance, c.cleared ? 0.0 : 150.0);
    EXPECT_EQ(station.coverage.texts.modeSId, c.cleared ? "" : "4CA1D5");
    EXPECT_EQ(r.nextAutoSave,
              "Next AutoSave: 19/06/11 12:05 LT"); // the schedule goes on either way
}

INSTANTIATE_TEST_SUITE_P(Cases, HousekeepingClear, ::testing::ValuesIn(ClearCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
