// Non-blocking TCP client for the base-station port.
// SPDX-License-Identifier: MIT
#include "cli/feedlink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rizuzez::cli {

namespace {
// Size of the receive buffer, so one step() reads at most 64 KiB, and data() shows only the bytes
// of that last read.
constexpr std::size_t ReadBytes = 64 * 1024;
}

FeedLink::FeedLink(std::string host, std::string port, std::chrono::milliseconds connectTimeout,
                   int wakeFd)
    : m_host(std::move(host)), m_port(std::move(port)), m_connectTimeout(connectTimeout),
      m_wakeFd(wakeFd) {
    // A host with a colon is an IPv6 literal, so it is bracketed to keep the port apart: host
    // "::1" and port "30003" give "[::1]:30003", while "base.local" gives "base.local:30003".
    m_where = (m_host.find(':') != std::string::npos ? "[" + m_host + "]" : m_host) + ":" + m_port;
    // Sized once here; reads fill it in place, and m_received says how many of its bytes are
    // valid.
    m_buffer.resize(ReadBytes);
}

FeedLink::~FeedLink() {
    close();
}

// Frees both the socket and any address list left from a lookup, but leaves m_reason as it is, so
// a reason set before or after the close is still what reason() reports.
void FeedLink::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_addresses) {
        ::freeaddrinfo(m_addresses);
        m_addresses = nullptr;
        m_next = nullptr;
    }
    m_state = State::Closed;
    // Without this, data() could still show the bytes of an earlier read after the link is closed.
    m_received = 0;
}

// tryAddresses passes m_reason itself; close() does not touch it, so the self-assignment keeps the
// last error text.
FeedLink::Event FeedLink::fail(const std::string& reason) {
    close();
    m_reason = reason;
    return Event::Failed;
}

// A non-blocking connect shows it has finished, whether it worked or failed, by becoming writable,
// so Connecting waits for POLLOUT. Closed asks for no events.
short FeedLink::pollEvents() const {
    switch (m_state) {
    case State::Connecting:
        return POLLOUT;
    case State::Up:
        return POLLIN;
    case State::Closed:
        break;
    }
    return 0;
}

FeedLink::Event FeedLink::connect(TimePoint now) {
    // Drops any earlier connection and address list; the name lookup below blocks the caller.
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Returns only the address families that the machine has configured.
    hints.ai_flags = AI_ADDRCONFIG;
    const int rc = ::getaddrinfo(m_host.c_str(), m_port.c_str(), &hints, &m_addresses);
    if (rc != 0) {
        // After a failed lookup the output pointer cannot be relied on, so it is cleared to stop
        // close() from freeing it.
        m_addresses = nullptr;
        // EAI_SYSTEM means the real error is in errno; the other codes have their own text.
        return fail(rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc));
    }
    m_next = m_addresses;
    // Kept as the reason only when the lookup returns no entry for tryAddresses to try.
    m_reason = "no address";
    return tryAddresses(now);
}

// Starts a connect to the next address; the reason of the previous failure is kept for the
// report when none is left.
FeedLink::Event FeedLink::tryAddresses(TimePoint now) {
    while (m_next) {
        const addrinfo* a = m_next;
        // Advanced before the attempt, so a later call from step() after a failure or timeout
        // resumes with the following address.
        m_next = m_next->ai_next;
        m_fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (m_fd < 0) {
            m_reason = std::strerror(errno);
            continue;
        }
        // A non-blocking connect can still succeed at once, and then no wait is needed.
        if (::connect(m_fd, a->ai_addr, a->ai_addrlen) == 0) {
            m_state = State::Up;
            return Event::Connected;
        }
        if (errno == EINPROGRESS) {
            m_state = State::Connecting;
            // The timeout applies to each address separately, counted from the `now` of the call
            // that started this attempt.
            m_deadline = now + m_connectTimeout;
            return Event::None;
        }
        m_reason = std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
    }
    // The list is used up, and the failure reports the error of the last address tried.
    return fail(m_reason);
}

FeedLink::Event FeedLink::step(short revents, TimePoint now) {
    // Cleared first so that data() is empty unless this call reads something.
    m_received = 0;
    if (m_state == State::Connecting) {
        if (revents == 0) {
            // No event yet and the deadline not reached: the attempt keeps running.
            if (now < m_deadline) {
                return Event::None;
            }
            m_reason = "timed out";
        } else {
            int err = 0;
            socklen_t len = sizeof err;
            // SO_ERROR holds the result of the connect. If getsockopt itself fails, its errno is
            // used as the result instead.
            if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                err = errno;
            }
            if (err == 0) {
                m_state = State::Up;
                // The addresses are not needed once one has connected.
                if (m_addresses) {
                    ::freeaddrinfo(m_addresses);
                    m_addresses = nullptr;
                    m_next = nullptr;
                }
                return Event::Connected;
            }
            m_reason = std::strerror(err);
        }
        ::close(m_fd);
        m_fd = -1;
        // Uses the same `now`, so the next address gets a full timeout from this moment.
        return tryAddresses(now);
    }
    // POLLHUP and POLLERR also lead to a read, which then reports end of file or the socket's
    // error as Lost.
    if (m_state != State::Up || (revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return Event::None;
    }
    for (;;) {
        // Each call reads at most once, and the next read overwrites the buffer, so the caller
        // must use data() before calling step() again.
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (n > 0) {
            m_received = static_cast<std::size_t>(n);
            return Event::Data;
        }
        if (n == 0) {
            close();
            m_reason = "closed by the far end";
            return Event::Lost;
        }
        if (errno == EINTR) {
            continue;
        }
        // The descriptor was reported ready but had nothing to read.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Event::None;
        }
        // The reason is taken before close(), because close() could change errno.
        m_reason = std::strerror(errno);
        close();
        return Event::Lost;
    }
}

FeedLink::Event FeedLink::wait(TimePoint until, bool readData) {
    if (m_state == State::Connecting) {
        // While connecting, the wait is capped at this attempt's deadline, so a timeout is seen on
        // time.
        until = std::min(until, m_deadline);
    }
    // Rounded up, so a wait of 0.3 ms becomes 1 ms rather than 0, and poll does not return just
    // before the deadline and spin.
    const auto waitMs =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
            .count();
    // With readData false while Up, the connection is polled for no events and does not end the
    // wait for incoming data. poll skips descriptors that are -1, such as no wake descriptor or a
    // closed link.
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0},
                     {m_fd, m_state == State::Up && !readData ? short{0} : pollEvents(), 0}};
    // The wait is clamped to 0..60000 ms: a deadline already past polls without waiting, and a
    // long wait returns after at most a minute.
    const int rc = ::poll(fds, 2, static_cast<int>(std::clamp<long long>(waitMs, 0, 60000)));
    // EINTR is handled like a timeout: rc stays below 0, so step() gets no events.
    if (rc < 0 && errno != EINTR) {
        m_reason = std::string("poll: ") + std::strerror(errno);
        return Event::WaitFailed;
    }
    if (rc > 0 && (fds[0].revents & POLLIN)) {
        char buf[64];
        // The wake descriptor is read until read returns nothing more, so the same stop request
        // does not also end later waits.
        while (::read(m_wakeFd, buf, sizeof buf) > 0) {
        }
    }
    if (m_state == State::Closed) {
        return Event::None;
    }
    // Uses a fresh clock reading, so the connect deadline is judged by the time after the poll.
    return step(rc > 0 ? fds[1].revents : short{0}, std::chrono::steady_clock::now());
}

void FeedLink::send(std::string_view bytes) {
    while (m_state == State::Up && !bytes.empty()) {
        // MSG_NOSIGNAL turns a broken connection into an error instead of SIGPIPE, and
        // MSG_DONTWAIT keeps the call from blocking.
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // a full or broken socket: the next read reports what is wrong
        }
        // After a partial send, the loop sends the rest. Bytes that the full socket will not take
        // are not kept.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace rizuzez::cli
