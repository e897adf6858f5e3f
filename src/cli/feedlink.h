// The service's TCP connection to the base-station port: non-blocking, driven by poll().
// SPDX-License-Identifier: MIT
#pragma once

#include "feed/connection.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

struct addrinfo;

namespace rizuzez::cli {

// One connection at a time to host:port over POSIX sockets. Connecting never blocks the
// caller for longer than the name lookup: the attempt runs through the addresses of the host
// one after the other, each for at most `connectTimeout`, while the caller waits in wait().
// A readable `wakeFd` (a stop request's self-pipe; -1 for none) ends a wait early.
class FeedLink final : public FeedConnection {
public:
    FeedLink(std::string host, std::string port, std::chrono::milliseconds connectTimeout,
             int wakeFd = -1);
    ~FeedLink() override;
    FeedLink(const FeedLink&) = delete;
    FeedLink& operator=(const FeedLink&) = delete;

    const std::string& where() const override { return m_where; }
    State state() const override { return m_state; }
    Event connect(TimePoint now) override;
    // poll()s the connection and the wake descriptor until `until` (or the attempt's own
    // deadline, whichever is first), then reads or completes what is ready.
    Event wait(TimePoint until, bool readData) override;
    std::string_view data() const override { return {m_buffer.data(), m_received}; }
    const std::string& reason() const override { return m_reason; }
    void send(std::string_view bytes) override;
    void close() override;

    // The descriptor and the events to poll for; -1 while Closed.
    int fd() const { return m_fd; }
    short pollEvents() const;
    // After poll() (revents of fd(), 0 on a timeout). Connecting: Connected, Failed or None.
    // Up: Data (see data()), Lost or None.
    Event step(short revents, TimePoint now);
    // Deadline of the running attempt (Connecting).
    TimePoint deadline() const { return m_deadline; }

private:
    Event tryAddresses(TimePoint now);
    Event fail(const std::string& reason);

    std::string m_host, m_port, m_where;
    std::chrono::milliseconds m_connectTimeout;
    int m_wakeFd;
    State m_state = State::Closed;
    int m_fd = -1;
    addrinfo* m_addresses = nullptr;
    addrinfo* m_next = nullptr;
    TimePoint m_deadline;
    std::string m_reason;
    std::string m_buffer;
    std::size_t m_received = 0;
};

} // namespace rizuzez::cli
