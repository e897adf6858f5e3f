// SPDX-License-Identifier: MIT
// Map files of the coverage: rings that GIS software accepts as valid, cut at the 180th
// meridian, and tar1090's outline files.
#include "maps/mapexport.h"

#include "geodesy/trigo.h"
#include "maps/bandstyle.h"
#include "maps/geojsongeometry.h"
#include "maps/outline.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

namespace rizuzez {
namespace {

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

// The cell a layer shows on a bearing and its band; nullopt when the bearing has no data.
struct Vertex {
    PlotCell cell;
    int band;
};
// The result depends on the kind of layer. For a band layer (below BandCount), the band's own cell
// counts only when its distance is above zero. For the all-data layer, furthestBand picks the band
// with the greatest positive distance on that bearing. A cell whose position onEarth rejects is
// treated like a bearing without data.
std::optional<Vertex> layerVertex(const PlotTable& t, int layer, int bearing) {
    const int band = layer < BandCount ? (t[layer][bearing].distance > 0.0 ? layer : -1)
                                       : furthestBand(t, bearing);
    if (band < 0 || !onEarth(t[band][bearing].lat, t[band][bearing].lon)) {
        return std::nullopt;
    }
    return Vertex{t[band][bearing], band};
}

// std::to_chars without a format gives the shortest form that reads back to the same double,
// independent of locale, so 51.5 is written as "51.5" and not "51.500000".
std::string number(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Rounds to one decimal: 123.456 becomes 1234.56, which rounds to 1235 and is divided back to
// 123.5.
double tenth(double v) {
    return std::round(v * 10.0) / 10.0;
}

// A layer's geometry in map coordinates (longitudes within -180..180).
struct MapGeometry {
    enum class Kind { None, Line, Polygons } kind = Kind::None;
    Ring line;                     // Line: open
    std::vector<Polygon> polygons; // Polygons: each an outer ring without holes
};

// There are three cases. An empty outline gives None. An outline without area becomes an open
// line, its longitudes brought back into -180..180 because layerOutline continues them past the
// 180th meridian. An outline with area is closed and cut at that meridian, and each resulting part
// becomes one polygon made of a single outer ring.
MapGeometry mapGeometry(const LayerOutline& o) {
    MapGeometry g;
    if (o.ring.empty()) {
        return g;
    }
    if (!o.hasArea) {
        Ring line;
        for (const LonLat& p : o.ring) {
            // Latitudes were already rounded in layerOutline; the longitude is rounded again after
            // normalLon because shifting it by 360 can add digits.
            line.push_back({round6(normalLon(p.lon)), p.lat});
        }
        if (line.size() == 1) {
            // GeoJSON requires a LineString to have at least two positions, so a lone vertex is
            // repeated.
            line.push_back(line.front()); // a single point: the line stays where it is
        }
        g.kind = MapGeometry::Kind::Line;
        g.line = std::move(line);
        return g;
    }
    g.kind = MapGeometry::Kind::Polygons;
    // The outline is stored open, so it is closed before cutting. Each part that
    // splitAtAntimeridian returns becomes its own polygon.
    for (Ring& part : splitAtAntimeridian(closed(o.ring))) {
        g.polygons.push_back({std::move(part)});
    }
    return g;
}

// A KML coordinate tuple "lon,lat": the coverage's in the shortest form of its 6-decimal
// values, the theoretical range's with 6 decimals written out.
using KmlTuple = std::string (*)(const LonLat&);

std::string shortTuple(const LonLat& p) {
    return number(round6(p.lon)) + "," + number(round6(p.lat));
}

std::string fixedTuple(const LonLat& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f,%.6f", p.lon, p.lat);
    return buf;
}

// Writes one "lon,lat" tuple per line, each preceded by indent and formatted by tuple.
std::string kmlCoordinates(const Ring& ring, const char* indent, KmlTuple tuple) {
    std::string out;
    for (const LonLat& p : ring) {
        out += std::string(indent) + tuple(p) + "\n";
    }
    return out;
}

// A LineString for one line, a MultiGeometry of them for more (a line cut at the 180th
// meridian).
std::string kmlLines(const std::vector<Ring>& lines, KmlTuple tuple) {
    std::string out;
    for (const Ring& line : lines) {
        out += "    <LineString>\n"
               "      <tessellate>1</tessellate>\n"
               "      <coordinates>\n" +
               kmlCoordinates(line, "        ", tuple) +
               "      </coordinates>\n"
               "    </LineString>\n";
    }
    // A single line is returned bare, not wrapped in a MultiGeometry.
    return lines.size() > 1 ? "    <MultiGeometry>\n" + out + "    </MultiGeometry>\n" : out;
}

std::string kmlPolygon(const Ring& ring) {
    return "      <Polygon>\n"
           "        <tessellate>1</tessellate>\n"
           "        <outerBoundaryIs><LinearRing><coordinates>\n" +
           kmlCoordinates(ring, "          ", shortTuple) +
           "        </coordinates></LinearRing></outerBoundaryIs>\n"
           "      </Polygon>\n";
}

// Polygons are always wrapped in a MultiGeometry, even when there is only one, so a layer cut at
// the 180th meridian needs no separate case.
std::string kmlGeometry(const MapGeometry& g) {
    switch (g.kind) {
    case MapGeometry::Kind::None:
        return "";
    case MapGeometry::Kind::Line:
        return kmlLines({g.line}, shortTuple);
    case MapGeometry::Kind::Polygons:
        break;
    }
    std::string out = "    <MultiGeometry>\n";
    for (const Polygon& p : g.polygons) {
        // Only the outer ring is written, since mapGeometry builds polygons without holes.
        out += kmlPolygon(p.front());
    }
    return out + "    </MultiGeometry>\n";
}

nlohmann::json geometryJson(const MapGeometry& g) {
    switch (g.kind) {
    case MapGeometry::Kind::None:
        // Null is the geometry GeoJSON allows for a Feature with no location, used here for a
        // layer with no data.
        return nullptr;
    case MapGeometry::Kind::Line:
        return geoJsonLines({g.line});
    case MapGeometry::Kind::Polygons:
        break;
    }
    return geoJsonPolygons(g.polygons);
}

// "#RRGGBB" as KML's aabbggrr, opaque.
std::string kmlColour(const char* rgb) {
    // Expects "#" followed by six hex digits. For example, "#FF8000" becomes "ff8000", and its
    // pairs are reordered to blue, green, red after the opaque alpha "ff", giving "ff0080ff".
    std::string s(rgb + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return "ff" + s.substr(4, 2) + s.substr(2, 2) + s.substr(0, 2);
}

// A theoretical-range ring as lines: closed, cut at the 180th meridian.
std::vector<Ring> horizonLines(const HorizonRing& ring) {
    Ring line;
    // k runs up to and including the point count, so the first point is appended again at the end
    // and closes the line: three points p0, p1, p2 give p0 p1 p2 p0. The ring needs at least one
    // point, which parseHorizon guarantees.
    for (std::size_t k = 0; k <= ring.points.size(); ++k) {
        const GeoPoint& p = ring.points[k % ring.points.size()];
        line.push_back({p.lon, p.lat});
    }
    return splitLineAtAntimeridian(line);
}

nlohmann::json horizonFeature(const HorizonRing& ring) {
    return {{"type", "Feature"},
            {"properties", {{"name", "theoretical range"}, {"altitudeM", ring.altMetres}}},
            {"geometry", geoJsonLines(horizonLines(ring))}};
}

std::string horizonKmlPlacemark(const HorizonRing& ring) {
    char alt[32];
    // %g drops trailing zeros, so an altitude of 3048 m is written as "3048". In the style,
    // ff00ffff is opaque yellow in KML's aabbggrr order.
    std::snprintf(alt, sizeof alt, "%g", ring.altMetres);
    return "  <Placemark>\n    <name>Theoretical range at " + std::string(alt) +
           " m</name>\n    <Style><LineStyle><color>ff00ffff</color><width>1</width>"
           "</LineStyle></Style>\n" +
           kmlLines(horizonLines(ring), fixedTuple) + "  </Placemark>\n";
}

} // namespace

std::vector<int> everyMapLayer() {
    return {0, 1, 2, 3, 4};
}

LayerOutline layerOutline(const PlotTable& table, int layer, double homeLat, double homeLon) {
    LayerOutline o;
    const LonLat home{round6(homeLon), round6(homeLat)};
    // Longitude differences are scaled by cos(latitude) so that dx and dy are roughly equal
    // distances on the ground, which keeps the angles from atan2 close to true directions near the
    // station.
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
        // The longitude is continued to within 180 degrees of the station's. For example, with the
        // station at 179 and a cell at -179, normalLon turns the difference of -358 into 2, so the
        // vertex is placed at 181.
        const LonLat p{round6(home.lon + normalLon(v->cell.lon - home.lon)), round6(v->cell.lat)};
        const double dx = (p.lon - home.lon) * xScale, dy = p.lat - home.lat;
        if (dx == 0.0 && dy == 0.0) {
            continue; // at the station: no direction, and the station joins the ring below
        }
        points.push_back({p, std::atan2(dx, dy), std::hypot(dx, dy)});
    }
    if (points.empty()) {
        // Every bearing with data sat exactly on the station, so the outline is the station alone.
        // With no data at all, the ring stays empty.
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
    // The first gap checked is the one that wraps from the last angle round to the first. For
    // angles of -3.0 and 3.0 rad, that gap is -3 + 2π - 3, about 0.28 rad.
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
    // When no vertex covers half a circle or more, the ring is closed through the station so it
    // stays on the side where the data lie; the station is appended between the last vertex and
    // the first.
    if (widest >= std::numbers::pi) {
        ring.push_back(home);
    }
    ring = openWithoutRepeats(ring);
    std::reverse(ring.begin(), ring.end()); // clockwise by bearing: reversed, counter-clockwise
    // Collinear vertices give a double area of zero, so they count as having no area and are
    // exported as a line.
    o.hasArea = ring.size() >= 3 && doubleArea(ring) > 0.0;
    o.ring = std::move(ring);
    return o;
}

std::string horizonGeoJson(const Horizon& horizon, const std::vector<int>& rings) {
    nlohmann::json features = nlohmann::json::array();
    for (const int r : rings) {
        // Each index must be valid; at() throws std::out_of_range otherwise.
        features.push_back(horizonFeature(horizon.rings.at(static_cast<std::size_t>(r))));
    }
    const nlohmann::json doc = {{"type", "FeatureCollection"}, {"features", features}};
    return doc.dump() + "\n";
}

std::string coverageGeoJson(const PlotTable& table, double homeLat, double homeLon,
                            const std::vector<int>& layers, const Horizon* theoreticalRange) {
    nlohmann::json features = nlohmann::json::array();
    for (const int l : layers) {
        // Each entry in layers indexes Layers and BandColours directly, so it must be in
        // 0..MapLayerCount-1.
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
    // Every ring of the theoretical range is added, not just the one ringForBand would choose for
    // a layer.
    if (theoreticalRange) {
        for (const HorizonRing& ring : theoreticalRange->rings) {
            features.push_back(horizonFeature(ring));
        }
    }
    const nlohmann::json doc = {{"type", "FeatureCollection"}, {"features", features}};
    return doc.dump() + "\n";
}

// Styles are written first, one per layer with the id "layerNN". Each Placemark refers to its
// style through styleUrl, so the two loops must cover the same layers.
std::string coverageKml(const PlotTable& table, double homeLat, double homeLon,
                        const std::vector<int>& layers, const Horizon* theoreticalRange) {
    std::string legend;
    for (const int l : layers) {
        legend += std::string("<span style=\"color:") + BandColours[l] + "\">&#9632;</span> " +
                  "Layer " + std::to_string(Layers[l].number) + ": " + BandCaptions[l] + "<br/>";
    }
    // The legend is HTML wrapped in CDATA, so its spans and entities pass through the KML without
    // escaping.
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
        // The outline is computed again here, separately from the GeoJSON export, for each layer
        // being written.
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
    if (theoreticalRange) {
        for (const HorizonRing& ring : theoreticalRange->rings) {
            out += horizonKmlPlacemark(ring);
        }
    }
    out += "</Document>\n</kml>\n";
    return out;
}

// Unlike the ring exports, these are the raw cells in bearing order. They are not sorted by
// direction and repeated points are not removed.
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
            // tar1090 expects [lat, lon], the reverse of LonLat's order, and longitudes within
            // -180..180, so the continued longitudes are normalised back.
            ring.push_back({round6(p.lat), round6(normalLon(p.lon))});
        }
        rings.push_back(std::move(ring));
    }
    const nlohmann::json doc = {{"multiRange", rings}};
    return doc.dump() + "\n";
}

} // namespace rizuzez
