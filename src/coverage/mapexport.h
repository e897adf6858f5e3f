// The coverage as map files: GeoJSON, KML and tar1090's range outline.
#pragma once

#include "coverage/plotdata.h"

#include <string>
#include <vector>

namespace rizuzez {

// Layers as in the outline file: 0..3 the altitude bands, 4 (OutlineAllLayer) the furthest
// cell of all bands on each bearing.
inline constexpr int MapLayerCount = 5;
std::vector<int> everyMapLayer(); // 0, 1, 2, 3, 4

// A FeatureCollection, one Polygon per layer in the order given ([lon, lat],
// counter-clockwise); a layer crossing the 180th meridian becomes a MultiPolygon.
std::string coverageGeoJson(const PlotTable& table, double homeLat, double homeLon,
                            const std::vector<int>& layers);

// A KML 2.2 document, one Placemark per layer.
std::string coverageKml(const PlotTable& table, double homeLat, double homeLon,
                        const std::vector<int>& layers);

// tar1090's single outline: {"actualRange": {"last24h": {"points": [[lat, lon, alt], ...]}}},
// the bearings with data, alt the lower bound of the cell's band in feet.
std::string tar1090Range(const PlotTable& table, int layer);

} // namespace rizuzez
