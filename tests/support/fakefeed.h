// A base-station port played by the test on a fake steady clock: attempts are accepted or
// refused by rule, and an up connection delivers chunks (or closes) at set times.
// SPDX-License-Identifier: MIT
#pragma once

#include "fakeclock.h"
#include "feed/connection.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rizuzez::testing {

class FakeFeed final : public FeedConnection {
public:
    explicit FakeFeed(FakeSteadyClock& clock) : m_clock(clock) {}

    // Whether the attempt at that time succeeds; all succeed unless told otherwise.
    std::function<bool(TimePoint)> accepts = [](TimePoint) { return true; };
    // What the far end sends while up, at absolute times; an empty chunk closes the
    // connection from the far end. Chunks due before the connection came up arrive at once.
    std::deque<std::pair<TimePoint, std::string>> incoming;
    // Times of every connect() and what was sent back.
    std::vector<TimePoint> attempts;
    std::string sent;
    // When set, the next wait fails with this reason.
    std::string waitFailure;

    const std::string& where() const override { return m_where; }
    State state() const override { return m_state; }
    Event connect(TimePoint now) override {
        attempts.push_back(now);
        if (accepts(now)) {
            m_state = State::Up;
            return Event::Connected;
        }
        m_reason = "Connection refused";
        return Event::Failed;
    }
    // Moves the clock to the next chunk or to `until`, whichever comes first.
    Event wait(TimePoint until, bool readData) override {
        m_data.clear();
        if (!waitFailure.empty()) {
            m_reason = waitFailure;
            return Event::WaitFailed;
        }
        if (m_state == State::Up && !incoming.empty() && incoming.front().first <= until &&
            (readData || incoming.front().second.empty())) {
            auto [at, bytes] = std::move(incoming.front());
            incoming.pop_front();
            m_clock.set(std::max(m_clock.now(), at));
            if (bytes.empty()) {
                m_state = State::Closed;
                m_reason = "closed by the far end";
                return Event::Lost;
            }
            m_data = std::move(bytes);
            return Event::Data;
        }
        m_clock.set(std::max(m_clock.now(), until));
        return Event::None;
    }
    std::string_view data() const override { return m_data; }
    const std::string& reason() const override { return m_reason; }
    void send(std::string_view bytes) override { sent += bytes; }
    void close() override { m_state = State::Closed; }

private:
    FakeSteadyClock& m_clock;
    std::string m_where = "127.0.0.1:30003";
    State m_state = State::Closed;
    std::string m_reason;
    std::string m_data;
};

} // namespace rizuzez::testing
