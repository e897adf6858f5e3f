// The HTTP side of the station's web page: libmicrohttpd serving a StationSite.
// SPDX-License-Identifier: MIT
#pragma once

#include "web/site.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

struct MHD_Daemon;
struct MHD_Connection;

namespace rizuzez {

struct HttpSettings {
    std::string address = "127.0.0.1"; // a numeric IPv4 or IPv6 address
    std::uint16_t port = 0;            // 0: any free port (see HttpServer::port)
    // Open connections at most; more are accepted and closed at once. Idle keep-alive
    // connections count, so this also bounds the file descriptors and memory in use.
    unsigned connectionLimit = 512;
    // A connection that sends nothing for this long is closed (a stalled or slow client).
    unsigned idleTimeoutSeconds = 10;
    // Request line and headers of one request together, in bytes: an overlong request line
    // is answered 414, overlong headers 431.
    std::size_t requestMemory = 16 * 1024;
    // A request must arrive whole within this long of its connection opening or of the
    // previous reply, however slowly it trickles in; otherwise the connection is cut.
    unsigned requestSeconds = 30;
    // Threads answering requests; a reply is built from a snapshot in well under a
    // millisecond, so two keep a slow reply from holding up the others.
    unsigned threads = 2;
};

// Answers GET and HEAD on its own threads; any other method gets 405. Every reply carries
// the site's Content-Security-Policy, X-Content-Type-Options: nosniff and no-referrer.
class HttpServer {
public:
    HttpServer(const StationSite& site, HttpSettings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens; std::runtime_error with a one-line reason ("127.0.0.1:8754: Address already in
    // use") when it cannot.
    void start();
    // Closes every connection and stops the threads; a no-op when not started.
    void stop();
    // The port listened on (the chosen one for port 0); 0 before start.
    std::uint16_t port() const { return m_port; }

    // For libmicrohttpd's callbacks.
    const StationSite& site() const { return m_site; }
    void opened(MHD_Connection* c);
    void answered(MHD_Connection* c);
    void closed(MHD_Connection* c);

private:
    using Steady = std::chrono::steady_clock;
    void watch();

    const StationSite& m_site;
    HttpSettings m_settings;
    MHD_Daemon* m_daemon = nullptr;
    std::uint16_t m_port = 0;

    // Since when each open connection waits for its current request.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::unordered_map<MHD_Connection*, Steady::time_point> m_waitingSince;
    std::thread m_watchdog;
};

// "[ADDR:]PORT" of --http: PORT alone listens on 127.0.0.1; an IPv6 address goes in
// brackets ("[::1]:8754"). std::invalid_argument with the reason when it is none of these.
HttpSettings parseHttpListen(const std::string& text);

} // namespace rizuzez
