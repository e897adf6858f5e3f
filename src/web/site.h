// The station's web page and its read-only JSON: fixed routes answered from the latest snapshot.
// SPDX-License-Identifier: MIT
#pragma once

#include "maps/horizon.h"
#include "web/history.h"
#include "web/httpservice.h"
#include "web/snapshot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rizuzez {

struct SiteSettings {
    // Map tiles: a Leaflet URL template ({s}, {z}, {x}, {y}) of an http(s) server, or empty
    // for none (outlines on a plain background with a graticule).
    std::string tileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    // HTML shown in the map's corner, as the tile server's terms ask.
    std::string tileAttribution =
        "&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> "
        "contributors";
    // The site's theoretical range (upintheair.json rings), seen from the snapshot's station:
    // the plot and the map draw the ring of the band shown. None: not drawn.
    std::optional<Horizon> horizon;
};

// Answers GET (and HEAD, by the same reply without its body) requests. Thread-safe: it reads
// the board's current snapshot and the folder, and keeps nothing per request.
class StationSite final : public WebResponder {
public:
    StationSite(const SnapshotBoard& board, const HistoryFolder& history, SiteSettings settings);

    WebReply get(const WebRequest& request) const override;

    // The Content-Security-Policy of every reply: scripts and styles from the page's own
    // origin only (no inline script), images also from the tile server.
    const std::string& contentSecurityPolicy() const override { return m_csp; }

private:
    WebReply api(std::string_view route, const WebRequest& request) const;
    WebReply history(std::string_view name, const WebRequest& request) const;
    // api/history.json: built once per listing of the folder.
    WebReply historyList(const WebRequest& request) const;
    // api/compare.json, .svg and .geojson: two history entries, or one and the live plot.
    WebReply compare(std::string_view route, const WebRequest& request,
                     const StationSnapshot& s) const;
    // The ring of the band (0..3, 4 all) seen from the snapshot's station; empty without one.
    std::vector<PolarPoint> horizonRing(const StationSnapshot& s, int band) const;
    // A reply built from the snapshot, by its ETag (which names snapshot and parameters):
    // any number of clients polling the same tick cost one build.
    WebReply fromSnapshot(const WebRequest& request, const std::string& etag, std::string_view type,
                          const std::function<std::string()>& build) const;

    const SnapshotBoard& m_board;
    const HistoryFolder& m_history;
    SiteSettings m_settings;
    std::string m_csp;
    std::string m_boot; // differs between runs, so an ETag of an earlier run never matches
    mutable std::mutex m_cacheMutex;
    mutable std::map<std::string, std::shared_ptr<const std::string>> m_cache;
    mutable std::shared_ptr<const std::vector<HistoryEntry>> m_listed; // what the body lists
    mutable std::shared_ptr<const std::string> m_listedBody;
    mutable std::string m_listedTag;
};

// The http(s) origin of a tile URL template for the policy ("https://*.tile.example" for a
// "{s}" subdomain); empty when the template is not an http(s) URL.
std::string tileOrigin(std::string_view tileUrl);

// The status as JSON (what the page's status panel shows).
std::string statusJson(const StationSnapshot& s);

} // namespace rizuzez
