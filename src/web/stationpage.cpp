// The station's web page wired together.
// SPDX-License-Identifier: MIT
#include "web/stationpage.h"

namespace rizuzez {

// The board and the folder are members declared before the site, so they exist when the site keeps
// references to them; the server likewise gets the finished site.
StationWebPage::StationWebPage(const std::string& dataDir, SiteSettings site, HttpSettings http)
    : m_history(dataDir), m_site(m_board, m_history, std::move(site)),
      m_server(m_site, std::move(http)) {}

void StationWebPage::start() {
    m_server.start();
}

void StationWebPage::stop() {
    m_server.stop();
}

void StationWebPage::publish(const Station& station, const StationService& service,
                             const SnapshotContext& context) {
    // m_last is null on the first tick, so both generations start at 1; later ticks count on from
    // it.
    m_last = takeSnapshot(station, service, context, m_last.get());
    m_board.publish(m_last);
}

} // namespace rizuzez
