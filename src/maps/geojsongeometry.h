// SPDX-License-Identifier: MIT
// GeoJSON geometry (RFC 7946) of longitude/latitude rings, for every map file that writes one.
#pragma once

#include "maps/rings.h"

#include <nlohmann/json_fwd.hpp>

#include <vector>

namespace rizuzez {

// [[lon, lat], ...], the numbers as they are (shortest form that reads back the same).
nlohmann::json geoJsonPositions(const Ring& ring);

// A Polygon for one polygon, a MultiPolygon for more, null for none.
nlohmann::json geoJsonPolygons(const std::vector<Polygon>& polygons);

// A LineString for one line, a MultiLineString for more (a line cut at the 180th meridian).
nlohmann::json geoJsonLines(const std::vector<Ring>& lines);

} // namespace rizuzez
