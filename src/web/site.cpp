// Routes of the station's web page.
// SPDX-License-Identifier: MIT
#include "web/site.h"

#include "display/comparisonplot.h"
#include "display/radarplot.h"
#include "display/status.h"
#include "display/svgcanvas.h"
#include "maps/bandstyle.h"
#include "maps/compare.h"
#include "maps/mapexport.h"
#include "web/assets.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace rizuzez {
namespace {

using Json = nlohmann::json;

constexpr int DefaultPlotRange = 300; // the window's range at start
constexpr int ComparePlotSize = 360;  // pixels: the comparison picture's side

// FNV-1a: ETags of bodies built per request (history), not a security measure.
std::uint64_t fnv1a(std::string_view bytes) {
    // Starts from the 64-bit FNV offset basis; each byte is XORed in and the result multiplied by
    // the FNV prime, wrapping modulo 2^64 as unsigned arithmetic does.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast to unsigned char keeps a byte above 0x7F from sign-extending and setting the
        // high bits before the XOR.
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return h;
}

std::string hex(std::uint64_t v) {
    char buf[24];
    // %016llx zero-pads to exactly 16 hex digits, so every hash has the same length (255 gives
    // "00000000000000ff"); the 24-byte buffer leaves room for the terminator.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string_view contentTypeOf(std::string_view path) {
    struct Type {
        std::string_view ext, type;
    };
    static constexpr Type Types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".json", "application/json"},
    };
    // The first suffix that matches wins; ".json" is not caught by ".js" because the whole suffix
    // must match. A path with no listed suffix, or with none at all, falls through to
    // application/octet-stream.
    for (const Type& t : Types) {
        if (path.ends_with(t.ext)) {
            return t.type;
        }
    }
    return "application/octet-stream";
}

WebReply notFound() {
    WebReply r;
    r.status = 404;
    r.body = "not found\n";
    return r;
}

WebReply badRequest(const std::string& why) {
    WebReply r;
    r.status = 400;
    r.body = why + "\n";
    return r;
}

// A reply with an ETag; 304 without a body when the client holds it already.
WebReply tagged(const WebRequest& request, std::string etag, std::string_view type,
                const std::function<std::string()>& body) {
    WebReply r;
    // Quoted as HTTP's ETag syntax requires; the quoted form is also what is searched for in
    // If-None-Match.
    r.etag = "\"" + etag + "\"";
    r.contentType = std::string(type);
    // A substring search rather than an exact compare, so a header listing several tags, or a weak
    // W/ form, still matches. On a 304 the body callback never runs, so nothing is built.
    if (!request.ifNoneMatch.empty() && request.ifNoneMatch.find(r.etag) != std::string::npos) {
        r.status = 304;
        return r;
    }
    r.body = body();
    return r;
}

// 0..3 or "all" (4); nullopt for anything else.
std::optional<int> bandParameter(const WebRequest& request, int fallback) {
    // A request without a query function behaves as if the parameter were absent, and the fallback
    // is returned.
    const std::optional<std::string> b = request.query ? request.query("band") : std::nullopt;
    if (!b) {
        return fallback;
    }
    if (*b == "all") {
        return SelectorAllBands;
    }
    // Exactly one character from '0' to '3': "03", "-1" or "4" all give nullopt, and the caller
    // answers 400.
    if (b->size() == 1 && (*b)[0] >= '0' && (*b)[0] <= '3') {
        return (*b)[0] - '0';
    }
    return std::nullopt;
}

std::optional<int> rangeParameter(const WebRequest& request) {
    const std::optional<std::string> r = request.query ? request.query("range") : std::nullopt;
    if (!r) {
        return DefaultPlotRange;
    }
    // Only one to three plain digits pass, so std::stoi can neither throw nor overflow. An empty
    // value ("range=") is refused, not defaulted, and "0300" is refused for its length even though
    // it means 300.
    if (r->empty() || r->size() > 3 || r->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int v = std::stoi(*r);
    if (v < PlotRangeMin || v > PlotRangeMax) {
        return std::nullopt;
    }
    return v;
}

// The map formats of a table, in one place: the page's outlines and the tar1090 file.
std::string outlinesOf(const PlotTable& plot, double lat, double lon, int band, bool oneBand) {
    // With oneBand false the band argument is ignored and every map layer goes into the document.
    return coverageGeoJson(plot, lat, lon, oneBand ? std::vector<int>{band} : everyMapLayer());
}
std::string tar1090Of(const PlotTable& plot, int band) {
    return tar1090Range(plot, band);
}

std::string filterText(double nm) {
    // 999 NM or more reads NEVER; below that the value is rounded to whole miles by %.0f, so 12.6
    // gives "13 NM".
    if (nm >= 999.0) {
        return "NEVER";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f NM", nm);
    return buf;
}

Json finiteOrNull(double v) {
    // JSON has no NaN or infinities, so such a value is written as null.
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

std::string coverageJson(const StationSnapshot& s) {
    Json bands = Json::array();
    // One array per band and one [distance, lat, lon] triple per entry of s.plot[band], in the
    // table's order; the "cells" string in the document describes that layout to its readers.
    for (int band = 0; band < BandCount; ++band) {
        Json cells = Json::array();
        for (const PlotCell& p : s.plot[band]) {
            cells.push_back({finiteOrNull(p.distance), finiteOrNull(p.lat), finiteOrNull(p.lon)});
        }
        bands.push_back(std::move(cells));
    }
    Json captions = Json::array();
    Json colours = Json::array();
    // Runs to BandCount inclusive, so captions and colours hold one entry more than the bands
    // array.
    for (int i = 0; i <= BandCount; ++i) {
        captions.push_back(BandCaptions[i]);
        colours.push_back(BandColours[i]);
    }
    const Json doc = {
        {"station", {{"lat", s.homeLat}, {"lon", s.homeLon}}},
        {"cells", "bands[band][bearing] = [distance NM, lat, lon]; distance 0: no data"},
        {"bands", bands},
        {"captions", captions},
        {"colours", colours},
    };
    return doc.dump() + "\n";
}

} // namespace

// Reduces a tile URL template to scheme and host for the Content-Security-Policy's img-src, or
// returns empty when no source can be built from it; the host is everything after the scheme up to
// the first slash, or the rest of the URL when there is no slash.
std::string tileOrigin(std::string_view url) {
    std::string_view scheme;
    if (url.starts_with("https://")) {
        scheme = "https://";
    } else if (url.starts_with("http://")) {
        scheme = "http://";
    } else {
        // Any other scheme, or a scheme-relative URL, yields no tile source at all.
        return {};
    }
    std::string_view rest = url.substr(scheme.size());
    std::string host(rest.substr(0, rest.find('/')));
    // Only what a policy source may hold: a host, "{s}." subdomains, a port.
    if (host.starts_with("{s}.")) {
        // A leading "{s}." subdomain template becomes the wildcard "*." so that every subdomain is
        // allowed by the policy.
        host = "*." + host.substr(4);
    }
    // Any character outside the list (a space, a semicolon, a quote, or a brace left from a
    // template elsewhere in the host) empties the result, so the returned text never ends the
    // source list or the directive it is placed in.
    if (host.empty() ||
        host.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:*[]") != std::string::npos) {
        return {};
    }
    return std::string(scheme) + host;
}

std::string statusJson(const StationSnapshot& s) {
    const ContactTexts& t = s.contact;
    const Json doc = {
        {"connected", s.connected},
        {"feed", s.feed},
        {"rateLine", s.rateLine},
        {"msgRate", s.msgRate},
        {"totalMsgs", s.totalMsgs},
        {"ignoredMsgs", s.ignoredMsgs},
        {"totalText", abbreviateCount(s.totalMsgs)},
        {"ignoredText", abbreviateCount(s.ignoredMsgs)},
        {"filter", filterText(s.filterNm)},
        {"nextAutoSave", s.nextAutoSave},
        {"secondsSinceStart", s.secondsSinceStart},
        {"generation", s.generation},
        {"coverageGeneration", s.coverageGeneration},
        {"station", {{"lat", s.homeLat}, {"lon", s.homeLon}}},
        {"furthest",
         {{"distanceNm", finiteOrNull(s.furthest.distance)},
          {"track", finiteOrNull(s.furthest.track)},
          {"lat", finiteOrNull(s.furthest.lat)},
          {"lon", finiteOrNull(s.furthest.lon)},
          {"altitudeFt", finiteOrNull(s.furthest.altitude)},
          {"texts",
           {{"lat", t.lat},
            {"lon", t.lon},
            {"altitude", t.altitude},
            {"distance", t.distance},
            {"track", t.track},
            {"modeSId", t.modeSId}}}}},
    };
    // Texts come from the feed: invalid UTF-8 is replaced, never a reason to fail.
    return doc.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// m_boot is the system clock at construction, in hex with its first four digits dropped; it starts
// the snapshot and config tags, so tags handed out before a restart do not match afterwards even
// when generations count from the start again.
StationSite::StationSite(const SnapshotBoard& board, const HistoryFolder& history,
                         SiteSettings settings)
    : m_board(board), m_history(history), m_settings(std::move(settings)),
      m_boot(hex(static_cast<std::uint64_t>(
                     std::chrono::system_clock::now().time_since_epoch().count()))
                 .substr(4)) {
    const std::string tiles = tileOrigin(m_settings.tileUrl);
    // The tile origin is added to img-src only; when tileOrigin is empty, images may come only
    // from the page's own origin and data: URLs.
    m_csp = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:" +
            (tiles.empty() ? std::string() : " " + tiles) +
            "; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'self'";
}

// /api/ paths go to api with the prefix cut; "/" is served as /index.html; any other path must
// equal a built-in asset's path exactly, or the reply is 404.
WebReply StationSite::get(const WebRequest& request) const {
    const std::string_view path = request.path;
    if (path.starts_with("/api/")) {
        return api(path.substr(5), request);
    }
    const std::string_view file = path == "/" ? std::string_view("/index.html") : path;
    // Hashed once: the files never change while the program runs.
    static const std::vector<std::string> AssetTags = [] {
        std::vector<std::string> tags;
        for (const WebAsset& a : webAssets()) {
            tags.push_back("a" + hex(fnv1a(a.body)));
        }
        return tags;
    }();
    for (std::size_t i = 0; i < webAssets().size(); ++i) {
        const WebAsset& a = webAssets()[i];
        if (a.path == file) {
            WebReply r =
                tagged(request, AssetTags[i], contentTypeOf(file), [] { return std::string(); });
            r.longCache = true;
            if (r.status == 200) {
                r.staticBody = a.body;
            }
            return r;
        }
    }
    return notFound();
}

// config.json and the history routes come before the snapshot check, so they answer before the
// station has started; every later route gets 503 until the board holds a snapshot.
WebReply StationSite::api(std::string_view route, const WebRequest& request) const {
    if (route == "config.json") {
        const Json doc = {
            {"tileUrl", m_settings.tileUrl}, {"tileAttribution", m_settings.tileAttribution},
            {"rangeMin", PlotRangeMin},      {"rangeMax", PlotRangeMax},
            {"rangeStep", PlotRangeStep},    {"horizon", m_settings.horizon.has_value()}};
        // The settings do not change during a run, so one tag per run is enough for the config
        // document.
        return tagged(request, m_boot + "-config", "application/json",
                      [&] { return doc.dump() + "\n"; });
    }
    if (route == "history.json") {
        return historyList(request);
    }
    if (route.starts_with("history/") && route.ends_with(".geojson")) {
        // Cuts "history/" and ".geojson", eight characters each: "history/x.geojson" gives the
        // name "x".
        return history(route.substr(8, route.size() - 8 - 8), request);
    }

    const std::shared_ptr<const StationSnapshot> s = m_board.current();
    if (!s) {
        WebReply r;
        r.status = 503;
        r.body = "the station has not started yet\n";
        return r;
    }
    // This tag changes only with coverageGeneration, so replies drawn from the coverage are reused
    // across snapshots that changed nothing else.
    const std::string cov = m_boot + "-c" + std::to_string(s->coverageGeneration);
    if (route == "status.json") {
        return fromSnapshot(request, m_boot + "-s" + std::to_string(s->generation),
                            "application/json", [&] { return statusJson(*s); });
    }
    if (route == "coverage.json") {
        return fromSnapshot(request, cov, "application/json", [&] { return coverageJson(*s); });
    }
    const std::optional<std::string> bandText =
        request.query ? request.query("band") : std::nullopt;
    const std::optional<int> band = bandParameter(request, SelectorAllBands);
    if (!band) {
        return badRequest("band: expected 0, 1, 2, 3 or all");
    }
    // The band number plus whether the parameter was given: band=2 gives "-b21", no band gives
    // "-b40", kept apart from an explicit band=all ("-b41") because outlines and multiOutline
    // build different layers in those two cases.
    const std::string bandTag = "-b" + std::to_string(*band) + (bandText ? "1" : "0");
    if (route == "outlines.geojson") {
        return fromSnapshot(request, cov + bandTag, "application/geo+json", [&] {
            return outlinesOf(s->plot, s->homeLat, s->homeLon, *band, bandText.has_value());
        });
    }
    if (route == "horizon.geojson") {
        if (!m_settings.horizon) {
            return notFound();
        }
        const int ring = ringForBand(*m_settings.horizon, *band);
        // No coverage part in this tag: the horizon comes from the settings, fixed for the run, so
        // only the band changes the body; a band without a ring gets an empty ring list.
        return fromSnapshot(
            request, m_boot + "-z" + std::to_string(*band), "application/geo+json", [&] {
                return horizonGeoJson(*m_settings.horizon,
                                      ring < 0 ? std::vector<int>{} : std::vector<int>{ring});
            });
    }
    if (route.starts_with("compare.")) {
        return compare(route, request, *s);
    }
    if (route == "tar1090.json") {
        return fromSnapshot(request, cov + bandTag + "-t", "application/json",
                            [&] { return tar1090Of(s->plot, *band); });
    }
    if (route == "multiOutline.json") {
        return fromSnapshot(request, cov + bandTag + "-m", "application/json", [&] {
            return tar1090MultiRange(s->plot, s->homeLat, s->homeLon,
                                     bandText ? std::vector<int>{*band}
                                              : std::vector<int>{0, 1, 2, 3});
        });
    }
    if (route == "plot.svg") {
        // The range takes part in the tag, so each range is cached and revalidated on its own.
        const std::optional<int> range = rangeParameter(request);
        if (!range) {
            return badRequest("range: expected a whole number from 60 to 360");
        }
        return fromSnapshot(
            request, cov + bandTag + "-r" + std::to_string(*range), "image/svg+xml", [&] {
                const std::vector<PolarPoint> ring = horizonRing(*s, *band);
                return radarPlotSvg(s->plot, *range, *band, m_settings.horizon ? &ring : nullptr);
            });
    }
    return notFound();
}

// The listing is rebuilt only when the history folder hands out a different shared_ptr than last
// time; pointers are compared, not contents, so the JSON and its hash are made once per listing,
// and the body pointer and tag are copied out under the lock before the reply is built.
WebReply StationSite::historyList(const WebRequest& request) const {
    const std::shared_ptr<const std::vector<HistoryEntry>> entries = m_history.listing();
    std::shared_ptr<const std::string> body;
    std::string etag;
    {
        const std::lock_guard lock(m_cacheMutex);
        if (m_listed != entries) {
            Json list = Json::array();
            for (const HistoryEntry& e : *entries) {
                list.push_back({{"name", e.name},
                                {"time", e.time},
                                {"bearingsFilled", e.bearingsFilled},
                                {"furthestNm", e.furthestNm}});
            }
            m_listedBody =
                std::make_shared<const std::string>(Json{{"entries", list}}.dump() + "\n");
            m_listedTag = "h" + hex(fnv1a(*m_listedBody));
            m_listed = entries;
        }
        body = m_listedBody;
        etag = m_listedTag;
    }
    return tagged(request, etag, "application/json", [&] { return *body; });
}

// The cache is keyed by the ETag, which names everything the body depends on. On a miss build runs
// outside the lock, so two threads can build the same body at once; emplace keeps the first entry
// stored and each thread still returns its own body.
WebReply StationSite::fromSnapshot(const WebRequest& request, const std::string& etag,
                                   std::string_view type,
                                   const std::function<std::string()>& build) const {
    return tagged(request, etag, type, [&] {
        {
            const std::lock_guard lock(m_cacheMutex);
            if (const auto it = m_cache.find(etag); it != m_cache.end()) {
                return *it->second;
            }
        }
        auto body = std::make_shared<const std::string>(build()); // outside the lock
        const std::lock_guard lock(m_cacheMutex);
        // At 64 entries the whole cache is emptied at once rather than evicted entry by entry.
        if (m_cache.size() >= 64) {
            m_cache.clear(); // replies of earlier ticks: nobody asks for them again
        }
        m_cache.emplace(etag, body);
        return *body;
    });
}

// Empty when no horizon is configured or the band maps to no ring (a negative index); otherwise
// the ring is projected around the station's position.
std::vector<PolarPoint> StationSite::horizonRing(const StationSnapshot& s, int band) const {
    if (!m_settings.horizon) {
        return {};
    }
    const int ring = ringForBand(*m_settings.horizon, band);
    return ring < 0 ? std::vector<PolarPoint>{}
                    : projectRing(m_settings.horizon->rings[static_cast<std::size_t>(ring)],
                                  s.homeLat, s.homeLon);
}

WebReply StationSite::compare(std::string_view route, const WebRequest& request,
                              const StationSnapshot& s) const {
    struct Side {
        std::string name;
        PlotTable table{};
        std::string tag; // names the table's contents in the ETag
    };
    // "live" or the name of a listed history entry, never a path.
    std::optional<Side> sides[2];
    // Both a and b are required and an empty value counts as missing; an unknown history name
    // answers 404 before the band is checked.
    for (int i = 0; i < 2; ++i) {
        const char* key = i == 0 ? "a" : "b";
        const std::optional<std::string> name = request.query ? request.query(key) : std::nullopt;
        if (!name || name->empty()) {
            return badRequest(std::string(key) + ": expected live or a history entry's name");
        }
        Side side;
        side.name = *name;
        if (*name == "live") {
            side.table = s.plot;
            side.tag = "live" + std::to_string(s.coverageGeneration);
        } else if (const std::optional<PlotTable> t = m_history.table(*name)) {
            side.table = *t;
            // A history side is tagged by its name plus a hash of the table's raw bytes, so an
            // entry rewritten under the same name gets a new tag.
            side.tag = *name + hex(fnv1a(std::string_view(reinterpret_cast<const char*>(t->data()),
                                                          PlotTableBytes)));
        } else {
            return notFound();
        }
        sides[i] = std::move(side);
    }
    const Side& a = *sides[0];
    const Side& b = *sides[1];
    const std::optional<int> band = bandParameter(request, SelectorAllBands);
    if (!band) {
        return badRequest("band: expected 0, 1, 2, 3 or all");
    }
    // Both sides' tags enter in order, so swapping a and b gives a different tag and a separately
    // cached body.
    const std::string tag = m_boot + "-k" + a.tag + "-" + b.tag;
    if (route == "compare.json") {
        return fromSnapshot(request, tag + "-j", "application/json", [&] {
            // The band is still validated above, so an invalid band answers 400 here too, although
            // this document always covers bands 0 to 3 and AllBands and its tag carries no band.
            return comparisonJson(compareCoverage(a.table, b.table), {0, 1, 2, 3, AllBands}, a.name,
                                  b.name);
        });
    }
    if (route == "compare.geojson") {
        return fromSnapshot(request, tag + "-g" + std::to_string(*band), "application/geo+json",
                            [&] {
                                return comparisonGeoJson(a.table, b.table, *band, s.homeLat,
                                                         s.homeLon, a.name, b.name);
                            });
    }
    if (route == "compare.svg") {
        const std::optional<int> range = rangeParameter(request);
        if (!range) {
            return badRequest("range: expected a whole number from 60 to 360");
        }
        return fromSnapshot(
            request, tag + "-p" + std::to_string(*band) + "-" + std::to_string(*range),
            "image/svg+xml", [&] {
                const std::vector<PolarPoint> ring = horizonRing(s, *band);
                return comparisonPlotSvg(a.table, b.table, *band, *range, ComparePlotSize,
                                         m_settings.horizon ? &ring : nullptr, a.name, b.name);
            });
    }
    return notFound();
}

// A current snapshot is needed for the station's position, so a history entry is 404 until the
// station has started; the body is built on every request and its hash is the tag, so even a 304
// costs building it.
WebReply StationSite::history(std::string_view name, const WebRequest& request) const {
    const std::optional<PlotTable> table = m_history.table(name);
    const std::shared_ptr<const StationSnapshot> s = m_board.current();
    if (!table || !s) {
        return notFound();
    }
    const std::string body = outlinesOf(*table, s->homeLat, s->homeLon, SelectorAllBands, false);
    return tagged(request, "e" + hex(fnv1a(body)), "application/geo+json", [&] { return body; });
}

} // namespace rizuzez
