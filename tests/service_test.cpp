// The headless service's core with a hand-moved clock and real files: what it tells the
// operator, connection changes, telnet bytes, the timed saves and the closing save.
// SPDX-License-Identifier: MIT
#include "app/service.h"

#include "app/blacklist.h"
#include "support/fakeclock.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rizuzez;
using namespace rizuzez::testing;

namespace {

// A position 60 NM north-east of the station at 51.0, 0.0, at 35,000 ft.
std::string position(const std::string& id) {
    // Every call yields one whole line ending in CRLF. The identifier is field 5, the altitude
    // field 12, and latitude and longitude fields 15 and 16. The two date and time pairs are
    // fixed, so repeated calls differ only in the identifier.
    return "MSG,3,1,1," + id +
           ",1,2011/06/19,10:00:00.000,2011/06/19,10:00:00.000,,35000,,,51.6,"
           "0.9,,,,,,\r\n";
}

// Each test gets a fresh temporary folder and a HandClock set to 2011-06-19 10:00:00. The Station
// is built on that clock. Every line the service reports is collected in `lines`.
class Service : public ::testing::Test {
protected:
    void SetUp() override {
        // The data folder is given with a trailing slash. The save messages below still expect the
        // folder shown as "<dir>/rizuzez1", without the slash.
        station.dataDir = dir.str() + "/rizuzez1/";
        fs::create_directories(station.dataDir);
        // The blacklist file has to exist before the service runs. Its later removal is what the
        // blacklist test detects during housekeeping.
        writeFile(station.blacklistFile(), std::string(DefaultBlacklistText));
        station.decoder.setHome(51.0, 0.0);
    }
    // The callback captures `this`, so a service made here must not outlive the fixture whose
    // `lines` it fills.
    StationService make(ServiceSettings settings) {
        return StationService(station, std::move(settings),
                              [this](const std::string& line) { lines.push_back(line); });
    }
    // Each line adds at most one, however often the needle occurs in it.
    std::size_t count(const std::string& needle) const {
        std::size_t n = 0;
        for (const std::string& l : lines) {
            n += l.find(needle) != std::string::npos;
        }
        return n;
    }

    TempDir dir;
    HandClock clock{{2011, 6, 19, 10, 0, 0, 0}};
    // Members are built in declaration order. The clock therefore exists before the Station that
    // is given it.
    Station station{clock};
    std::vector<std::string> lines;
};

TEST_F(Service, StatusLineCarriesTheRateLineAndTheConnection) {
    ServiceSettings settings;
    // With a status line every 3 ticks, the first two ticks must print nothing and the third
    // exactly one line.
    settings.statusEveryTicks = 3;
    StationService service = make(settings);
    service.connected("127.0.0.1:30003");
    std::string replies;
    // All 30 messages arrive before any tick. The rate and the total in the status line therefore
    // both cover the same 30 lines.
    for (int i = 0; i < 30; ++i) {
        service.received(position("4CA1D5"), replies);
    }
    service.tick();
    service.tick();
    EXPECT_EQ(count("Msg rate"), 0u);
    service.tick();
    ASSERT_EQ(count("Msg rate: 3 msgs/sec - Total msgs: 30 - Ignored msgs: 0 - feed connected"), 1u)
        << lines.back();
    // The retry delay passed here, 1, appears verbatim as "reconnecting in 1 s".
    service.lost("127.0.0.1:30003", "closed by the far end", 1);
    EXPECT_EQ(lines.back(),
              "feed lost (127.0.0.1:30003): closed by the far end; reconnecting in 1 s");
    // Three more ticks complete the next status period. That line must now carry the disconnected
    // suffix instead of "feed connected".
    for (int i = 0; i < 3; ++i) {
        service.tick();
    }
    EXPECT_EQ(count("- feed NOT connected"), 1u);
    // rateLine() holds only the counts. The connection state is appended only in the printed
    // status line.
    EXPECT_EQ(service.rateLine(), "Msg rate: 3 msgs/sec - Total msgs: 30 - Ignored msgs: 0");
}

TEST_F(Service, ALineCutByALossIsNotJoinedToTheNextConnection) {
    StationService service = make({});
    std::string replies;
    service.connected("feed");
    const std::string line = position("4CA1D5");
    // The line is cut after its first 60 bytes, with no line end yet, so the service is left
    // holding a partial line when the feed is lost.
    service.received(line.substr(0, 60), replies);
    service.lost("feed", "reset", 1);
    service.connected("feed");
    // The remainder alone must decode nothing. If it were joined to the held first half, totalMsgs
    // would become 1 here.
    service.received(line.substr(60), replies);
    EXPECT_EQ(station.decoder.totalMsgs, 0);
    // A complete line on the new connection still decodes. This shows the partial data was
    // dropped, not the parser left stuck.
    service.received(line, replies);
    EXPECT_EQ(station.decoder.totalMsgs, 1);
    EXPECT_GT(station.coverage.furthest.distance, 0.0);
    EXPECT_EQ(station.coverage.texts.modeSId, "4CA1D5");
}

TEST_F(Service, TelnetBytesAreStrippedAndAnswered) {
    StationService service = make({});
    service.connected("feed");
    std::string replies;
    const std::string line = position("4CA1D5");
    // A telnet sequence leads the chunk and another sits inside the position line. Both must be
    // removed and the line still decode as one message.
    service.received("\xff\xfd\x18" + line.substr(0, 20) + "\xff\xf1" + line.substr(20), replies);
    // Only the leading sequence gets an answer, and `replies` holds exactly these three bytes.
    EXPECT_EQ(replies, "\xff\xfb\x18");
    EXPECT_EQ(station.decoder.totalMsgs, 1);
    EXPECT_EQ(station.coverage.texts.modeSId, "4CA1D5");
}

TEST_F(Service, HourlySaveWritesAndClearsAndTellsIt) {
    ServiceSettings settings;
    settings.autoSave.period = AutoSavePeriod::OneHour;
    settings.autoSave.clearAfter = true;
    int outlines = 0;
    // The counter shows the outline export ran exactly once. Returning true reports it as
    // succeeded.
    settings.exportOutline = [&outlines] { return ++outlines > 0; };
    StationService service = make(settings);
    service.start();
    // start() announces the first due time: one hour after the 10:00 start.
    EXPECT_EQ(lines.back(), "Next AutoSave: 19/06/11 11:00 LT");
    std::string replies;
    service.connected("feed");
    service.received(position("4CA1D5"), replies);

    // The clock moves to 11:00:30, past the due time. The saved set is still named after the 11-00
    // slot.
    clock.advanceSeconds(3600 + 30);
    // One full HousekeepingPeriod of ticks gives the timed save its turn to run.
    for (int i = 0; i < HousekeepingPeriod; ++i) {
        service.tick();
    }
    EXPECT_EQ(outlines, 1);
    EXPECT_EQ(lines.back(), "auto-save: plot files: wrote rizuzez1.2011-06-19.11-00.dat, .max, "
                            ".hex in " +
                                dir.str() +
                                "/rizuzez1; outline written; coverage cleared; "
                                "Next AutoSave: 19/06/11 12:00 LT");
    EXPECT_TRUE(fs::exists(dir.path() / "rizuzez1" / "rizuzez1.2011-06-19.11-00.dat"));
    // clearAfter has emptied the coverage, so the furthest distance is back to zero.
    EXPECT_EQ(station.coverage.furthest.distance, 0.0);
}

TEST_F(Service, FailedSaveKeepsTheCoverageAndSaysItWasNotCleared) {
    ServiceSettings settings;
    settings.autoSave.period = AutoSavePeriod::OneHour;
    settings.autoSave.clearAfter = true;
    // The plot files are still written, but a failed outline counts as a failed save.
    settings.exportOutline = [] { return false; };
    StationService service = make(settings);
    service.start();
    std::string replies;
    service.connected("feed");
    service.received(position("4CA1D5"), replies);
    clock.advanceSeconds(3600 + 30);
    for (int i = 0; i < HousekeepingPeriod; ++i) {
        service.tick();
    }
    EXPECT_EQ(lines.back(), "auto-save: plot files: wrote rizuzez1.2011-06-19.11-00.dat, .max, "
                            ".hex in " +
                                dir.str() +
                                "/rizuzez1; outline FAILED; not cleared: the save failed; "
                                "Next AutoSave: 19/06/11 12:00 LT");
    // Because the save failed, clearAfter is not applied and the decoded contact remains.
    EXPECT_GT(station.coverage.furthest.distance, 0.0);
}

TEST_F(Service, UnreadableBlacklistIsToldOnceAndItsReturnToo) {
    StationService service = make({});
    // The decoder is given a blacklist that differs from the file's, so it can be checked that a
    // failed read leaves it in force.
    station.decoder.blacklist = "4CA1D5\r\n";
    fs::remove(station.blacklistFile());
    // Three housekeeping periods each find the file missing, yet the problem is reported only
    // once.
    for (int i = 0; i < 3 * HousekeepingPeriod; ++i) {
        service.tick();
    }
    EXPECT_EQ(count("cannot read the blacklist"), 1u);
    EXPECT_EQ(station.decoder.blacklist, "4CA1D5\r\n"); // the old one stays in force
    // Restoring the file must be reported once, on the next housekeeping period.
    writeFile(station.blacklistFile(), std::string(DefaultBlacklistText));
    for (int i = 0; i < HousekeepingPeriod; ++i) {
        service.tick();
    }
    EXPECT_EQ(count("readable again"), 1u);
}

TEST_F(Service, StopWritesTheDefaultPlot) {
    StationService service = make({});
    std::string replies;
    // No connected() call precedes this. A received line is still decoded and counted.
    service.received(position("4CA1D5"), replies);
    // stop() saves under the default base name, without a date or time slot.
    const SaveResult r = service.stop("SIGTERM");
    EXPECT_TRUE(r.failed.empty());
    EXPECT_EQ(lines.back(), "stopping (SIGTERM): default plot files: wrote rizuzez1.dat, .max, "
                            ".hex in " +
                                dir.str() + "/rizuzez1; received " +
                                std::to_string(position("4CA1D5").size()) +
                                " bytes in 1 lines, 1 position messages (0 ignored)");
    // The .hex file lists the identifier of the furthest contact, ending in CRLF.
    EXPECT_EQ(readFile(dir.path() / "rizuzez1" / "rizuzez1.hex"), "4CA1D5\r\n");
}

} // namespace
