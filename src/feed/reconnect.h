// When a lost or silent feed is tried again: pauses between attempts and the silence limit,
// one rule for the headless service and the window.
// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace rizuzez {

// A feed silent for this long (seconds) is taken as dead: a base-station port sends lines
// every second while any aircraft is heard, and a half-open connection after a router or
// receiver restart never reports its end.
inline constexpr int FeedIdleTimeoutSeconds = 120;

// A connection attempt that has not completed after this long (seconds) has failed.
inline constexpr int ConnectTimeoutSeconds = 10;

// Pauses between attempts to reach the feed: 1 s after the first failure or loss, doubling
// after each further one up to 60 s; a connection that delivered data starts over at 1 s.
class ReconnectBackoff {
public:
    static constexpr int FirstPauseSeconds = 1;
    static constexpr int MaxPauseSeconds = 60;

    // The pause before the next attempt; the one after it is twice as long (up to the limit).
    int nextPauseSeconds() {
        const int pause = m_next;
        m_next = m_next >= MaxPauseSeconds / 2 ? MaxPauseSeconds : m_next * 2;
        return pause;
    }
    // A good connection: the next loss waits FirstPauseSeconds again.
    void reset() { m_next = FirstPauseSeconds; }

private:
    int m_next = FirstPauseSeconds;
};

// The reconnect rule over time, fed with what happens to the connection and when (monotonic
// time): the backoff above, started over by the first bytes of a connection, and a connection
// that stays silent for the idle limit counted as lost.
class ReconnectPolicy {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    explicit ReconnectPolicy(Duration idleLimit = std::chrono::seconds(FeedIdleTimeoutSeconds))
        : m_idleLimit(idleLimit) {}

    // A connection came up: its silence is measured from now.
    void connected(TimePoint now) {
        m_up = true;
        m_delivered = false;
        m_lastByte = now;
    }
    // Bytes arrived: the silence starts again, and the first bytes of a connection reset the
    // pauses.
    void received(TimePoint now) {
        m_lastByte = now;
        if (!m_delivered) {
            m_delivered = true;
            m_backoff.reset();
        }
    }
    // The attempt failed or the connection is gone (closed, broken or silent): the pause in
    // seconds before the next attempt, which is due at retryAt().
    int down(TimePoint now) {
        m_up = false;
        const int pause = m_backoff.nextPauseSeconds();
        m_retryAt = now + std::chrono::seconds(pause);
        return pause;
    }
    // The feed was stopped on purpose: the next start begins with the first pause again.
    void reset() {
        m_up = false;
        m_backoff.reset();
        m_retryAt = {};
    }

    bool isUp() const { return m_up; }
    // Up and silent for the idle limit: to be closed and reported with down().
    bool silent(TimePoint now) const { return m_up && now - m_lastByte >= m_idleLimit; }
    // When an up connection becomes silent().
    TimePoint silenceDeadline() const { return m_lastByte + m_idleLimit; }
    TimePoint retryAt() const { return m_retryAt; }
    Duration idleLimit() const { return m_idleLimit; }

private:
    Duration m_idleLimit;
    ReconnectBackoff m_backoff;
    bool m_up = false;
    bool m_delivered = false;
    TimePoint m_lastByte{};
    TimePoint m_retryAt{};
};

} // namespace rizuzez
