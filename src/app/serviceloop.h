// The headless station's loop: the feed connection kept up by the reconnect rule, its bytes
// read in batches, and the station's one-second tick, all on deadlines of a steady clock.
// SPDX-License-Identifier: MIT
#pragma once

#include "app/service.h"
#include "feed/connection.h"
#include "feed/reconnect.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace rizuzez {

struct ServiceLoopSettings {
    // Real time between two ticks of the station.
    std::chrono::milliseconds tickPeriod{1000};
    // Called right before each tick: a stepped station clock moves on here.
    std::function<void()> beforeTick;
    // A feed silent for this long is dropped and tried again.
    std::chrono::steady_clock::duration idleLimit = std::chrono::seconds(FeedIdleTimeoutSeconds);
};

// How the loop ended.
struct ServiceLoopEnd {
    bool stopRequested = false; // else waiting on the connection failed
    std::string reason;         // the failure, when not stopRequested
};

// Drives a StationService from a FeedConnection until stopRequested() answers true (asked
// before every wait; a stop request must also wake the connection's wait). Connects at once,
// follows the ReconnectPolicy after a failure, a loss or a silence, and ticks the service
// every tickPeriod without catching up on ticks missed while a save ran long.
class ServiceLoop {
public:
    ServiceLoop(StationService& service, FeedConnection& feed, const SteadyClock& clock,
                ServiceLoopSettings settings);
    ServiceLoopEnd run(const std::function<bool()>& stopRequested);

    const ReconnectPolicy& policy() const { return m_policy; }

private:
    using TimePoint = SteadyClock::TimePoint;
    void handle(FeedConnection::Event e);
    void retryLater(bool lostConnection, const std::string& reason);
    void received(TimePoint now);
    TimePoint wakeAt(TimePoint now) const;

    StationService& m_service;
    FeedConnection& m_feed;
    const SteadyClock& m_clock;
    ServiceLoopSettings m_settings;
    ReconnectPolicy m_policy;
    TimePoint m_nextTick{};
    // Read pacing: see received().
    TimePoint m_readAfter{};
    TimePoint m_rateWindow{};
    std::int64_t m_windowBytes = 0;
    std::int64_t m_lastWindowBytes = 0;
    std::string m_replies;
};

} // namespace rizuzez
