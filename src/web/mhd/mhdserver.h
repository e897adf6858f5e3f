// The web server module's HttpService: libmicrohttpd with a watchdog for slow requests and
// for idle connections near the limits.
// SPDX-License-Identifier: MIT
#pragma once

#include "web/httpservice.h"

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

// The HttpService contract, on libmicrohttpd's threads.
class MhdServer final : public HttpService {
public:
    MhdServer(const WebResponder& site, HttpSettings settings);
    ~MhdServer() override;
    MhdServer(const MhdServer&) = delete;
    MhdServer& operator=(const MhdServer&) = delete;

    void start() override;
    void stop() override;
    std::uint16_t port() const override { return m_port; }

    // For libmicrohttpd's callbacks.
    const WebResponder& site() const { return m_site; }
    void opened(MHD_Connection* c);
    void answered(MHD_Connection* c);
    void completed(MHD_Connection* c);
    void closed(MHD_Connection* c);

private:
    using Steady = std::chrono::steady_clock;

    struct Open {
        // Since when it waits for its current request: the request time limit.
        Steady::time_point requestSince;
        // Since when it waits for its next request with nothing to answer; max while a
        // request is being answered.
        Steady::time_point idleSince;
        std::string address; // the client's address, without its port
        bool cut = false;    // shut down here, its close not yet seen
    };

    void watch();
    void cutSlowRequests(Steady::time_point now);
    void closeIdleNearLimits(Steady::time_point now);
    static void cut(MHD_Connection* c, Open& open);

    const WebResponder& m_site;
    HttpSettings m_settings;
    MHD_Daemon* m_daemon = nullptr;
    std::uint16_t m_port = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::unordered_map<MHD_Connection*, Open> m_open;
    std::thread m_watchdog;
};

} // namespace rizuzez
