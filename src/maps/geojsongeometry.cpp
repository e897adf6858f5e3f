// SPDX-License-Identifier: MIT
// GeoJSON geometry of longitude/latitude rings: positions, polygons and lines.
#include "maps/geojsongeometry.h"

#include <nlohmann/json.hpp>

namespace rizuzez {
namespace {

// Each ring becomes one array of positions, kept in the given order; GeoJSON reads the first as
// the outer boundary and any after it as holes, which is why comparisonGeoJson passes the outer
// ring first.
nlohmann::json polygonCoordinates(const Polygon& polygon) {
    nlohmann::json rings = nlohmann::json::array();
    for (const Ring& r : polygon) {
        rings.push_back(geoJsonPositions(r));
    }
    return rings;
}

} // namespace

nlohmann::json geoJsonPositions(const Ring& ring) {
    nlohmann::json positions = nlohmann::json::array();
    for (const LonLat& p : ring) {
        // The two-number initializer list becomes a JSON array, longitude first as GeoJSON
        // requires.
        positions.push_back({p.lon, p.lat});
    }
    return positions;
}

nlohmann::json geoJsonPolygons(const std::vector<Polygon>& polygons) {
    // Null rather than an empty geometry: comparisonGeoJson leaves out a feature whose geometry is
    // null.
    if (polygons.empty()) {
        return nullptr;
    }
    if (polygons.size() == 1) {
        return {{"type", "Polygon"}, {"coordinates", polygonCoordinates(polygons.front())}};
    }
    nlohmann::json all = nlohmann::json::array();
    for (const Polygon& p : polygons) {
        all.push_back(polygonCoordinates(p));
    }
    return {{"type", "MultiPolygon"}, {"coordinates", std::move(all)}};
}

nlohmann::json geoJsonLines(const std::vector<Ring>& lines) {
    // An empty vector falls through to a MultiLineString with empty coordinates, not null.
    if (lines.size() == 1) {
        return {{"type", "LineString"}, {"coordinates", geoJsonPositions(lines.front())}};
    }
    nlohmann::json all = nlohmann::json::array();
    for (const Ring& line : lines) {
        all.push_back(geoJsonPositions(line));
    }
    return {{"type", "MultiLineString"}, {"coordinates", std::move(all)}};
}

} // namespace rizuzez
