// SPDX-License-Identifier: MIT
// Map files of the coverage: rings that GIS software accepts as valid, cut at the 180th
// meridian, and tar1090's outline files.
#include "coverage/mapexport.h"

#include "coverage/bandstyle.h"
#include "coverage/outline.h"
#include "geodesy/trigo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace rizuzez {
namespace {

using Ring = std::vector<LonLat>;

struct LayerInfo {
    int number;
    const char* band;
    const char* name;
    int fromFt;
    std::optional<int> toFt;
};

const LayerInfo Layers[MapLayerCount] = {
    {25, "0", "GND to 9999 ft", 0, 9999},         {26, "1", "10000 to 19999 ft", 10000, 19999},
    {27, "2", "20000 to 29999 ft", 20000, 29999}, {28, "3", "above 30000 ft", 30000, std::nullopt},
    {29, "all", "all data", 0, std::nullopt},
};

constexpr int BandFloorFt[BandCount] = {0, 10000, 20000, 30000};

// Six decimals: about 0.1 m, far below what a position report carries.
double round6(double v) {
    return std::round(v * 1e6) / 1e6;
}

double normalLon(double lon) {
    return lon - 360.0 * std::round(lon / 360.0);
}

// The cell a layer shows on a bearing and its band; nullopt when the bearing has no data.
struct Vertex {
    PlotCell cell;
    int band;
};
std::optional<Vertex> layerVertex(const PlotTable& t, int layer, int bearing) {
    const int band = layer < BandCount ? (t[layer][bearing].distance > 0.0 ? layer : -1)
                                       : furthestBand(t, bearing);
    if (band < 0 || !onEarth(t[band][bearing].lat, t[band][bearing].lon)) {
        return std::nullopt;
    }
    return Vertex{t[band][bearing], band};
}

// Twice the signed area in plain longitude/latitude; positive counter-clockwise.
double doubleArea(const Ring& open) {
    double a = 0.0;
    for (std::size_t i = 0; i < open.size(); ++i) {
        const LonLat& p = open[i];
        const LonLat& q = open[(i + 1) % open.size()];
        a += p.lon * q.lat - q.lon * p.lat;
    }
    return a;
}

Ring withoutRepeats(const Ring& ring) {
    Ring out;
    for (const LonLat& p : ring) {
        if (out.empty() || !(out.back() == p)) {
            out.push_back(p);
        }
    }
    return out;
}

Ring closed(Ring open) {
    if (!open.empty()) {
        open.push_back(open.front());
    }
    return open;
}

// Which side of the meridian lon = edge a point lies on: -1 west, 0 on it, 1 east.
int sideOf(const LonLat& p, double edge) {
    return p.lon < edge ? -1 : (p.lon > edge ? 1 : 0);
}

// The parts of an open counter-clockwise simple ring on one side of lon = edge (west: lon <=
// edge), each a closed ring. The ring is walked into chains of vertices on the kept side, each
// starting and ending on the meridian; a part follows a chain, then the meridian to the next
// chain's start (northwards on the west side, where the inside lies to the left, southwards on
// the east side), until it comes back to its first chain.
std::vector<Ring> clipSide(const Ring& ring, double edge, bool west) {
    const int outside = west ? 1 : -1;
    const auto out = std::find_if(ring.begin(), ring.end(),
                                  [&](const LonLat& p) { return sideOf(p, edge) == outside; });
    if (out == ring.end()) {
        return {closed(ring)};
    }
    Ring r(out, ring.end());
    r.insert(r.end(), ring.begin(), out);

    std::vector<Ring> chains;
    Ring chain;
    bool open = false;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const LonLat& a = r[i];
        const LonLat& b = r[(i + 1) % r.size()];
        const int sa = sideOf(a, edge), sb = sideOf(b, edge);
        if (sa != outside) {
            if (!open) {
                chain.clear();
                open = true;
            }
            chain.push_back(a);
        }
        if (sa * sb < 0) {
            const double f = (edge - a.lon) / (b.lon - a.lon);
            const LonLat q{edge, round6(a.lat + f * (b.lat - a.lat))};
            if (sa != outside) {
                chain.push_back(q);
                chains.push_back(withoutRepeats(chain));
                open = false;
            } else {
                chain = {q};
                open = true;
            }
        } else if (sa != outside && sb == outside) {
            chains.push_back(withoutRepeats(chain)); // a lies on the meridian
            open = false;
        }
    }

    // A chain with no vertex strictly on the kept side only touches the meridian from outside.
    std::erase_if(chains, [&](const Ring& c) {
        return std::none_of(c.begin(), c.end(),
                            [&](const LonLat& p) { return sideOf(p, edge) == -outside; });
    });
    std::vector<bool> used(chains.size(), false);
    std::vector<Ring> parts;
    for (std::size_t first = 0; first < chains.size(); ++first) {
        if (used[first]) {
            continue;
        }
        Ring part;
        for (std::size_t c = first; !used[c];) {
            used[c] = true;
            part.insert(part.end(), chains[c].begin(), chains[c].end());
            const double endLat = chains[c].back().lat;
            // The next start along the meridian in the direction that keeps the inside left.
            std::optional<std::size_t> next;
            for (std::size_t k = 0; k < chains.size(); ++k) {
                const double s = chains[k].front().lat;
                const bool ahead = west ? s >= endLat : s <= endLat;
                if (ahead && (!next || (west ? s < chains[*next].front().lat
                                             : s > chains[*next].front().lat))) {
                    next = k;
                }
            }
            if (!next) {
                break;
            }
            c = *next;
        }
        Ring p = withoutRepeats(part);
        while (p.size() > 1 && p.back() == p.front()) {
            p.pop_back();
        }
        if (p.size() >= 3 && doubleArea(p) > 0.0) {
            parts.push_back(closed(p));
        }
    }
    return parts;
}

std::string number(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

double tenth(double v) {
    return std::round(v * 10.0) / 10.0;
}

// A layer's geometry in map coordinates (longitudes within -180..180).
struct MapGeometry {
    enum class Kind { None, Line, Polygons } kind = Kind::None;
    std::vector<Ring> rings; // Line: one open line; Polygons: closed outer rings
};

MapGeometry mapGeometry(const LayerOutline& o) {
    MapGeometry g;
    if (o.ring.empty()) {
        return g;
    }
    if (!o.hasArea) {
        Ring line;
        for (const LonLat& p : o.ring) {
            line.push_back({round6(normalLon(p.lon)), p.lat});
        }
        if (line.size() == 1) {
            line.push_back(line.front()); // a single point: the line stays where it is
        }
        g.kind = MapGeometry::Kind::Line;
        g.rings = {line};
        return g;
    }
    g.kind = MapGeometry::Kind::Polygons;
    g.rings = splitAtAntimeridian(closed(o.ring));
    return g;
}

nlohmann::json positionsJson(const Ring& ring) {
    nlohmann::json positions = nlohmann::json::array();
    for (const LonLat& p : ring) {
        positions.push_back({round6(p.lon), round6(p.lat)});
    }
    return positions;
}

nlohmann::json geometryJson(const MapGeometry& g) {
    switch (g.kind) {
    case MapGeometry::Kind::None:
        return nullptr;
    case MapGeometry::Kind::Line:
        return {{"type", "LineString"}, {"coordinates", positionsJson(g.rings.front())}};
    case MapGeometry::Kind::Polygons:
        break;
    }
    if (g.rings.size() == 1) {
        return {{"type", "Polygon"}, {"coordinates", {positionsJson(g.rings.front())}}};
    }
    nlohmann::json polygons = nlohmann::json::array();
    for (const Ring& r : g.rings) {
        polygons.push_back(nlohmann::json::array({positionsJson(r)}));
    }
    return {{"type", "MultiPolygon"}, {"coordinates", polygons}};
}

std::string kmlCoordinates(const Ring& ring, const char* indent) {
    std::string out;
    for (const LonLat& p : ring) {
        out += std::string(indent) + number(round6(p.lon)) + "," + number(round6(p.lat)) + "\n";
    }
    return out;
}

std::string kmlPolygon(const Ring& ring) {
    return "      <Polygon>\n"
           "        <tessellate>1</tessellate>\n"
           "        <outerBoundaryIs><LinearRing><coordinates>\n" +
           kmlCoordinates(ring, "          ") +
           "        </coordinates></LinearRing></outerBoundaryIs>\n"
           "      </Polygon>\n";
}

std::string kmlGeometry(const MapGeometry& g) {
    switch (g.kind) {
    case MapGeometry::Kind::None:
        return "";
    case MapGeometry::Kind::Line:
        return "    <LineString>\n"
               "      <tessellate>1</tessellate>\n"
               "      <coordinates>\n" +
               kmlCoordinates(g.rings.front(), "        ") +
               "      </coordinates>\n"
               "    </LineString>\n";
    case MapGeometry::Kind::Polygons:
        break;
    }
    std::string out = "    <MultiGeometry>\n";
    for (const Ring& r : g.rings) {
        out += kmlPolygon(r);
    }
    return out + "    </MultiGeometry>\n";
}

// "#RRGGBB" as KML's aabbggrr, opaque.
std::string kmlColour(const char* rgb) {
    std::string s(rgb + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return "ff" + s.substr(4, 2) + s.substr(2, 2) + s.substr(0, 2);
}

} // namespace

std::vector<int> everyMapLayer() {
    return {0, 1, 2, 3, 4};
}

LayerOutline layerOutline(const PlotTable& table, int layer, double homeLat, double homeLon) {
    LayerOutline o;
    const LonLat home{round6(homeLon), round6(homeLat)};
    const double xScale = std::cos(homeLat * std::numbers::pi / 180.0);
    struct Directed {
        LonLat p;
        double angle; // from north, clockwise, in plain degrees of the local frame
        double reach;
    };
    std::vector<Directed> points;
    for (int b = 0; b < BearingCount; ++b) {
        const auto v = layerVertex(table, layer, b);
        if (!v) {
            continue;
        }
        ++o.bearingsWithData;
        o.greatestNm = std::max(o.greatestNm, v->cell.distance);
        const LonLat p{round6(home.lon + normalLon(v->cell.lon - home.lon)), round6(v->cell.lat)};
        const double dx = (p.lon - home.lon) * xScale, dy = p.lat - home.lat;
        if (dx == 0.0 && dy == 0.0) {
            continue; // at the station: no direction, and the station joins the ring below
        }
        points.push_back({p, std::atan2(dx, dy), std::hypot(dx, dy)});
    }
    if (points.empty()) {
        if (o.bearingsWithData > 0) {
            o.ring = {home};
        }
        return o;
    }
    // Sorted by direction, the vertices walk once round the station: a ring that cannot
    // cross itself. On one direction the nearer point comes first, so a ray is walked out.
    std::sort(points.begin(), points.end(), [](const Directed& a, const Directed& b) {
        return a.angle != b.angle ? a.angle < b.angle : a.reach < b.reach;
    });
    std::size_t gapAfter = points.size() - 1;
    double widest = points.front().angle + 2.0 * std::numbers::pi - points.back().angle;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double gap = points[i + 1].angle - points[i].angle;
        if (gap > widest) {
            widest = gap;
            gapAfter = i;
        }
    }
    // Start after the widest gap; the station closes it when it spans half a circle or more,
    // where the ring would otherwise pass on the wrong side of the station.
    Ring ring;
    for (std::size_t k = 1; k <= points.size(); ++k) {
        ring.push_back(points[(gapAfter + k) % points.size()].p);
    }
    if (widest >= std::numbers::pi) {
        ring.push_back(home);
    }
    ring = withoutRepeats(ring);
    while (ring.size() > 1 && ring.back() == ring.front()) {
        ring.pop_back();
    }
    std::reverse(ring.begin(), ring.end()); // clockwise by bearing: reversed, counter-clockwise
    o.hasArea = ring.size() >= 3 && doubleArea(ring) > 0.0;
    o.ring = std::move(ring);
    return o;
}

std::vector<Ring> splitAtAntimeridian(const Ring& closedRing) {
    if (closedRing.size() < 4) {
        return {closedRing};
    }
    double lo = closedRing.front().lon, hi = lo;
    for (const LonLat& p : closedRing) {
        lo = std::min(lo, p.lon);
        hi = std::max(hi, p.lon);
    }
    if (lo >= -180.0 && hi <= 180.0) {
        return {closedRing};
    }
    if (hi - lo >= 360.0) {
        return {closedRing}; // winds round a pole: no cut along one meridian makes it plain
    }
    const double edge = hi > 180.0 ? 180.0 : -180.0;
    Ring open(closedRing.begin(), closedRing.end() - 1);
    std::vector<Ring> parts = clipSide(open, edge, edge > 0);
    for (Ring& far : clipSide(open, edge, edge < 0)) {
        for (LonLat& p : far) {
            p.lon = round6(p.lon - (edge > 0 ? 360.0 : -360.0));
        }
        parts.push_back(std::move(far));
    }
    if (parts.empty()) {
        return {closedRing};
    }
    return parts;
}

std::string coverageGeoJson(const PlotTable& table, double homeLat, double homeLon,
                            const std::vector<int>& layers) {
    nlohmann::json features = nlohmann::json::array();
    for (const int l : layers) {
        const LayerInfo& layer = Layers[l];
        const LayerOutline o = layerOutline(table, l, homeLat, homeLon);
        const nlohmann::json props = {
            {"layer", layer.number},
            {"band", layer.band},
            {"name", layer.name},
            {"altitudeFromFt", layer.fromFt},
            {"altitudeToFt", layer.toFt ? nlohmann::json(*layer.toFt) : nlohmann::json(nullptr)},
            {"greatestDistanceNm", tenth(o.greatestNm)},
            {"bearingsWithData", o.bearingsWithData},
            {"stroke", BandColours[l]},
        };
        features.push_back({{"type", "Feature"},
                            {"properties", props},
                            {"geometry", geometryJson(mapGeometry(o))}});
    }
    const nlohmann::json doc = {{"type", "FeatureCollection"}, {"features", features}};
    return doc.dump() + "\n";
}

std::string coverageKml(const PlotTable& table, double homeLat, double homeLon,
                        const std::vector<int>& layers) {
    std::string legend;
    for (const int l : layers) {
        legend += std::string("<span style=\"color:") + BandColours[l] + "\">&#9632;</span> " +
                  "Layer " + std::to_string(Layers[l].number) + ": " + BandCaptions[l] + "<br/>";
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                      "<Document>\n"
                      "  <name>Rizuzez coverage</name>\n"
                      "  <description><![CDATA[Station " +
                      number(round6(homeLat)) + ", " + number(round6(homeLon)) + "<br/>" + legend +
                      "]]></description>\n";
    for (const int l : layers) {
        const std::string colour = kmlColour(BandColours[l]);
        out += "  <Style id=\"layer" + std::to_string(Layers[l].number) +
               "\">\n"
               "    <LineStyle><color>" +
               colour +
               "</color><width>2</width></LineStyle>\n"
               "    <PolyStyle><color>" +
               colour +
               "</color><fill>0</fill></PolyStyle>\n"
               "  </Style>\n";
    }
    for (const int l : layers) {
        const LayerInfo& layer = Layers[l];
        const LayerOutline o = layerOutline(table, l, homeLat, homeLon);
        out += "  <Placemark>\n"
               "    <name>Layer " +
               std::to_string(layer.number) + " = " + layer.name +
               "</name>\n"
               "    <description>Band " +
               layer.band + " (" + BandCaptions[l] + "): greatest distance " +
               number(tenth(o.greatestNm)) + " NM, " + std::to_string(o.bearingsWithData) +
               " bearings with data</description>\n"
               "    <styleUrl>#layer" +
               std::to_string(layer.number) + "</styleUrl>\n" + kmlGeometry(mapGeometry(o)) +
               "  </Placemark>\n";
    }
    out += "</Document>\n</kml>\n";
    return out;
}

std::string tar1090Range(const PlotTable& table, int layer) {
    nlohmann::json points = nlohmann::json::array();
    for (int b = 0; b < BearingCount; ++b) {
        if (const auto v = layerVertex(table, layer, b)) {
            points.push_back({round6(v->cell.lat), round6(v->cell.lon), BandFloorFt[v->band]});
        }
    }
    const nlohmann::json doc = {{"actualRange", {{"last24h", {{"points", points}}}}}};
    return doc.dump() + "\n";
}

std::string tar1090MultiRange(const PlotTable& table, double homeLat, double homeLon,
                              const std::vector<int>& layers) {
    nlohmann::json rings = nlohmann::json::array();
    for (const int l : layers) {
        const LayerOutline o = layerOutline(table, l, homeLat, homeLon);
        if (o.ring.empty()) {
            continue;
        }
        nlohmann::json ring = nlohmann::json::array();
        for (const LonLat& p : o.ring) {
            ring.push_back({round6(p.lat), round6(normalLon(p.lon))});
        }
        rings.push_back(std::move(ring));
    }
    const nlohmann::json doc = {{"multiRange", rings}};
    return doc.dump() + "\n";
}

} // namespace rizuzez
