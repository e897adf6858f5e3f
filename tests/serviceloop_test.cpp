// The headless station's loop on a fake feed and a fake steady clock: when it tries the feed
// again, when it drops a silent one, how it ticks, and how it ends.
// SPDX-License-Identifier: MIT
#include "app/serviceloop.h"

#include "app/blacklist.h"
#include "support/fakefeed.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace rizuzez;
using namespace rizuzez::testing;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// A position 60 NM north-east of the station at 51.0, 0.0, at 35,000 ft.
const std::string Position = "MSG,3,1,1,4CA1D5,1,2011/06/19,10:00:00.000,2011/06/19,"
                             "10:00:00.000,,35000,,,51.6,0.9,,,,,,\r\n";

class Loop : public ::testing::Test {
protected:
    void SetUp() override {
        station.dataDir = dir.str() + "/rizuzez1/";
        writeFile(station.blacklistFile(), std::string(DefaultBlacklistText));
        station.decoder.setHome(51.0, 0.0);
    }
    // Runs the loop until the steady clock reaches `secondsFromStart`.
    ServiceLoopEnd runFor(double secondsFromStart, ServiceLoopSettings settings = {}) {
        settings.beforeTick = [this] { clock.advanceSeconds(1); };
        ServiceLoop loop(service, feed, steady, settings);
        const auto end =
            FakeSteadyClock::Start + std::chrono::duration_cast<milliseconds>(
                                         std::chrono::duration<double>(secondsFromStart));
        return loop.run([&] { return steady.now() >= end; });
    }
    std::vector<double> attemptSeconds() const {
        std::vector<double> s;
        for (const auto t : feed.attempts) {
            s.push_back(steady.elapsedSeconds(t));
        }
        return s;
    }
    static FakeSteadyClock::TimePoint at(double s) {
        return FakeSteadyClock::Start +
               std::chrono::duration_cast<milliseconds>(std::chrono::duration<double>(s));
    }
    bool logged(const std::string& text) const {
        for (const std::string& l : lines) {
            if (l.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TempDir dir;
    HandClock clock;
    Station station{clock};
    FakeSteadyClock steady;
    FakeFeed feed{steady};
    std::vector<std::string> lines;
    StationService service{station, {}, [this](const std::string& l) { lines.push_back(l); }};
};

TEST_F(Loop, PausesDoubleUpToAMinuteWhileTheFeedRefuses) {
    feed.accepts = [](auto) { return false; };
    const ServiceLoopEnd end = runFor(200);
    EXPECT_TRUE(end.stopRequested);
    EXPECT_EQ(attemptSeconds(), (std::vector<double>{0, 1, 3, 7, 15, 31, 63, 123, 183}));
    EXPECT_TRUE(logged("cannot connect to 127.0.0.1:30003: Connection refused; next attempt "
                       "in 60 s"));
}

TEST_F(Loop, DataStartsThePausesOverAndASilentFeedIsDropped) {
    // Refused for 10 s (attempts at 0, 1, 3, 7), up at 15 s; one position at 16 s with a
    // telnet question, then silence.
    feed.accepts = [](auto t) { return t >= at(10); };
    feed.incoming.push_back({at(16), "\xff\xfd\x18" + Position});
    runFor(260);
    // Silent from 16 s: dropped at 136 s, tried again 1 s later as data had flowed; that
    // connection never delivers, so the next silence waits 2 s.
    EXPECT_EQ(attemptSeconds(), (std::vector<double>{0, 1, 3, 7, 15, 137, 259}));
    EXPECT_TRUE(logged("feed lost (127.0.0.1:30003): no data for 120 s; reconnecting in 1 s"));
    EXPECT_TRUE(logged("feed lost (127.0.0.1:30003): no data for 120 s; reconnecting in 2 s"));
    EXPECT_EQ(station.decoder.totalMsgs, 1);
    EXPECT_EQ(feed.sent, "\xff\xfb\x18");
}

TEST_F(Loop, AFarEndThatClosesIsTriedAgainAfterOneSecond) {
    feed.incoming = {{at(2), Position}, {at(5), ""}, {at(7), ""}};
    runFor(10);
    // Closed at 5 s after delivering: 1 s; closed at 7 s without delivering: 2 s.
    EXPECT_EQ(attemptSeconds(), (std::vector<double>{0, 6, 9}));
    EXPECT_TRUE(logged("feed lost (127.0.0.1:30003): closed by the far end; reconnecting in 1 s"));
}

TEST_F(Loop, TicksKeepTheirPeriodSkipMissedOnesAndTellTheListeners) {
    std::vector<double> tickAt;
    std::vector<LocalDateTime> stationTimes;
    service.addTickListener([&](const LocalDateTime& now) {
        tickAt.push_back(steady.elapsedSeconds(steady.now()));
        stationTimes.push_back(now);
        if (tickAt.size() == 3) {
            steady.advance(seconds(5)); // a save that took 5 s
        }
    });
    runFor(10.5);
    // The slow third tick ends at 8 s: the overdue fourth runs then, and the next a period
    // later; the ticks missed in between are not made up in a burst.
    EXPECT_EQ(tickAt, (std::vector<double>{1, 2, 3, 8, 9, 10}));
    ASSERT_EQ(stationTimes.size(), 6u);
    EXPECT_EQ(stationTimes.front(), (LocalDateTime{2011, 6, 19, 10, 0, 1, 0}));
    EXPECT_EQ(stationTimes.back(), (LocalDateTime{2011, 6, 19, 10, 0, 6, 0}));
}

TEST_F(Loop, AFailedWaitEndsTheLoopWithItsReason) {
    feed.waitFailure = "poll: Bad file descriptor";
    const ServiceLoopEnd end = runFor(10);
    EXPECT_FALSE(end.stopRequested);
    EXPECT_EQ(end.reason, "poll: Bad file descriptor");
}

} // namespace
