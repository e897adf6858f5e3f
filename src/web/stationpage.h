// The station's web page as the service runs it: publish a snapshot on each tick, start, stop.
// SPDX-License-Identifier: MIT
#pragma once

#include "web/history.h"
#include "web/httpserver.h"
#include "web/site.h"
#include "web/snapshot.h"

#include <memory>
#include <string>

namespace rizuzez {

class StationWebPage {
public:
    StationWebPage(const std::string& dataDir, SiteSettings site, HttpSettings http);

    // Listens; std::runtime_error with a one-line reason when it cannot.
    void start();
    void stop();
    std::uint16_t port() const { return m_server.port(); }

    // On the service's thread, once per tick: the station as it is now becomes what every
    // request from here on reads. Costs a copy of the table (34,560 bytes), no waiting.
    void publish(const Station& station, const StationService& service,
                 const SnapshotContext& context);

private:
    SnapshotBoard m_board;
    HistoryFolder m_history;
    StationSite m_site;
    HttpServer m_server;
    std::shared_ptr<const StationSnapshot> m_last;
};

} // namespace rizuzez
