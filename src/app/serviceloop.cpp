// The headless station's loop.
// SPDX-License-Identifier: MIT
#include "app/serviceloop.h"

#include <algorithm>

namespace rizuzez {

namespace {
using std::chrono::milliseconds;
// A feed that trickles (a station's few hundred lines a second, each sent on its own) is read
// at most every ReadPause, so that one wake-up decodes a batch instead of a line. A busier
// feed (TrickleBytes or more in the last second) is read as fast as it comes: pausing it
// would cap it at a socket buffer per pause.
constexpr milliseconds ReadPause(50);
constexpr std::int64_t TrickleBytes = 256 * 1024;
} // namespace

ServiceLoop::ServiceLoop(StationService& service, FeedConnection& feed, const SteadyClock& clock,
                         ServiceLoopSettings settings)
    : m_service(service), m_feed(feed), m_clock(clock), m_settings(std::move(settings)),
      m_policy(m_settings.idleLimit), m_lastWindowBytes(TrickleBytes) {}

void ServiceLoop::retryLater(bool lostConnection, const std::string& reason) {
    const int pause = m_policy.down(m_clock.now());
    if (lostConnection) {
        m_service.lost(m_feed.where(), reason, pause);
    } else {
        m_service.connectFailed(m_feed.where(), reason, pause);
    }
}

void ServiceLoop::received(TimePoint now) {
    m_policy.received(now);
    m_windowBytes += static_cast<std::int64_t>(m_feed.data().size());
    if (now - m_rateWindow >= std::chrono::seconds(1)) {
        m_lastWindowBytes = m_windowBytes;
        m_windowBytes = 0;
        m_rateWindow = now;
    }
    m_readAfter = m_lastWindowBytes < TrickleBytes ? now + ReadPause : TimePoint{};
    m_replies.clear();
    m_service.received(m_feed.data(), m_replies);
    if (!m_replies.empty()) {
        m_feed.send(m_replies);
    }
}

void ServiceLoop::handle(FeedConnection::Event e) {
    switch (e) {
    case FeedConnection::Event::Connected:
        m_policy.connected(m_clock.now());
        m_service.connected(m_feed.where());
        break;
    case FeedConnection::Event::Failed:
        retryLater(false, m_feed.reason());
        break;
    case FeedConnection::Event::Lost:
        retryLater(true, m_feed.reason());
        break;
    case FeedConnection::Event::Data:
        received(m_clock.now());
        break;
    case FeedConnection::Event::None:
    case FeedConnection::Event::WaitFailed:
        break;
    }
}

ServiceLoop::TimePoint ServiceLoop::wakeAt(TimePoint now) const {
    TimePoint at = m_nextTick;
    switch (m_feed.state()) {
    case FeedConnection::State::Closed:
        at = std::min(at, m_policy.retryAt());
        break;
    case FeedConnection::State::Connecting:
        break; // the attempt's own deadline ends the wait
    case FeedConnection::State::Up:
        at = std::min(at, m_policy.silenceDeadline());
        if (now < m_readAfter) {
            at = std::min(at, m_readAfter);
        }
        break;
    }
    return at;
}

ServiceLoopEnd ServiceLoop::run(const std::function<bool()>& stopRequested) {
    const auto tickPeriod = m_settings.tickPeriod;
    m_nextTick = m_clock.now() + tickPeriod;
    m_rateWindow = m_clock.now();
    while (!stopRequested()) {
        TimePoint now = m_clock.now();
        if (m_feed.state() == FeedConnection::State::Closed && now >= m_policy.retryAt()) {
            handle(m_feed.connect(now));
        }
        if (m_feed.state() == FeedConnection::State::Up && m_policy.silent(now)) {
            m_feed.close();
            const auto limit =
                std::chrono::duration_cast<std::chrono::seconds>(m_policy.idleLimit());
            retryLater(true, "no data for " + std::to_string(limit.count()) + " s");
        }
        now = m_clock.now();
        if (now >= m_nextTick) {
            if (m_settings.beforeTick) {
                m_settings.beforeTick();
            }
            m_service.tick();
            m_nextTick += tickPeriod;
            if (m_nextTick <= now) { // fell behind (a slow save): no burst of ticks
                m_nextTick = now + tickPeriod;
            }
        }
        now = m_clock.now();
        const bool pausing = m_feed.state() == FeedConnection::State::Up && now < m_readAfter;
        const FeedConnection::Event e = m_feed.wait(wakeAt(now), !pausing);
        if (e == FeedConnection::Event::WaitFailed) {
            return {false, m_feed.reason()};
        }
        handle(e);
    }
    return {true, {}};
}

} // namespace rizuzez
