// Clocks moved by the test: the station's local time and the steady time of deadlines.
// SPDX-License-Identifier: MIT
#pragma once

#include "base/clock.h"
#include "feed/connection.h"

#include <chrono>

namespace rizuzez::testing {

// The station's local time, set and moved by hand.
class HandClock final : public Clock {
public:
    explicit HandClock(LocalDateTime t = {2011, 6, 19, 10, 0, 0, 0}) : m_t(t) {}
    LocalDateTime now() const override { return m_t; }
    void set(LocalDateTime t) { m_t = t; }
    void advanceSeconds(double s) { m_t = fromDays(toDays(m_t) + s / 86400.0); }

private:
    LocalDateTime m_t;
};

// Steady time that only moves when told; starts an hour after the epoch of the steady clock.
class FakeSteadyClock final : public SteadyClock {
public:
    TimePoint now() const override { return m_t; }
    void set(TimePoint t) { m_t = t; }
    void advance(std::chrono::steady_clock::duration d) { m_t += d; }
    // Seconds since the start, for readable expectations.
    double elapsedSeconds(TimePoint t) const {
        return std::chrono::duration<double>(t - Start).count();
    }

    static constexpr TimePoint Start = TimePoint{} + std::chrono::hours(1);

private:
    TimePoint m_t = Start;
};

} // namespace rizuzez::testing
