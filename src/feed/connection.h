// The station's link to its base-station port as a loop drives it: attempts, waits with a
// deadline, received bytes; and the monotonic time its deadlines are measured in.
// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace rizuzez {

// Monotonic time for deadlines (connect, silence, retry, ticks); never goes back.
class SteadyClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~SteadyClock() = default;
    virtual TimePoint now() const = 0;
};

// The system's monotonic clock.
class SystemSteadyClock final : public SteadyClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// One connection at a time to the feed. Contract:
// - connect() starts an attempt from Closed and answers Connected, Failed or None (the
//   attempt goes on: wait() reports its end, by its own deadline at the latest).
// - wait(until, readData) returns by `until` at the latest (measured on the clock the loop
//   uses), earlier when the connection has something to report or a wake-up was asked for
//   from outside (a stop request). With readData false the connection's bytes are left
//   waiting (read pacing); attempts and losses are still reported.
// - Data: data() holds the bytes until the next call. Failed and Lost: reason() says why and
//   the state is Closed. WaitFailed: waiting itself failed (reason() says why); the loop ends.
class FeedConnection {
public:
    using TimePoint = SteadyClock::TimePoint;
    enum class State { Closed, Connecting, Up };
    enum class Event { None, Connected, Failed, Data, Lost, WaitFailed };

    virtual ~FeedConnection() = default;
    // "host:port" for the log.
    virtual const std::string& where() const = 0;
    virtual State state() const = 0;
    virtual Event connect(TimePoint now) = 0;
    virtual Event wait(TimePoint until, bool readData) = 0;
    virtual std::string_view data() const = 0;
    virtual const std::string& reason() const = 0;
    // Sends bytes owed to the far end (telnet replies); best effort, never blocks.
    virtual void send(std::string_view bytes) = 0;
    // Closes the connection (any state).
    virtual void close() = 0;
};

} // namespace rizuzez
