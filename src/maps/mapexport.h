// SPDX-License-Identifier: MIT
// The coverage as map files: GeoJSON, KML and tar1090's range outlines.
#pragma once

#include "coverage/plotdata.h"
#include "maps/horizon.h"
#include "maps/rings.h"

#include <string>
#include <vector>

namespace rizuzez {

// Layers as in the outline file: 0..3 the altitude bands, 4 (OutlineAllLayer) the furthest
// cell of all bands on each bearing.
inline constexpr int MapLayerCount = 5;
std::vector<int> everyMapLayer(); // 0, 1, 2, 3, 4

// The outline of one layer as a simple ring round the station. The bearings with data are
// taken in the order of their direction from the station, so the ring never crosses itself;
// where no data spans half a circle or more, the station is a vertex once. Coordinates are
// rounded to 6 decimals (about 0.1 m) and repeated vertices dropped; longitudes are
// continued across the 180th meridian (within 180 degrees of the station's), so the ring
// may reach beyond +-180. The ring is counter-clockwise and open (first vertex not
// repeated).
struct LayerOutline {
    Ring ring;
    bool hasArea = false; // at least three vertices that are not all on one line
    int bearingsWithData = 0;
    double greatestNm = 0.0;
};
LayerOutline layerOutline(const PlotTable& table, int layer, double homeLat, double homeLon);

// The theoretical range's rings (indices into horizon.rings) as a FeatureCollection: each a
// closed LineString ([lon, lat], properties "name": "theoretical range" and "altitudeM"), a
// MultiLineString when it crosses the 180th meridian.
std::string horizonGeoJson(const Horizon& horizon, const std::vector<int>& rings);

// A FeatureCollection (RFC 7946), one Feature per layer in the order given: a Polygon,
// or a MultiPolygon when the layer crosses the 180th meridian; a LineString from the station
// when the layer has no area (one bearing); null geometry when the layer has no data.
// Properties: layer number, band, name, altitude range, greatest distance, bearings with
// data and the band's colour as "stroke". With a theoretical range, every ring of it follows
// the layers as in horizonGeoJson.
std::string coverageGeoJson(const PlotTable& table, double homeLat, double homeLon,
                            const std::vector<int>& layers,
                            const Horizon* theoreticalRange = nullptr);

// A KML 2.2 document with a Placemark per layer in the band's colour and a legend in the
// document's description; geometry as in the GeoJSON. With a theoretical range, a Placemark
// per ring follows the layers: a thin yellow closed line, a MultiGeometry of lines when it
// crosses the 180th meridian.
std::string coverageKml(const PlotTable& table, double homeLat, double homeLon,
                        const std::vector<int>& layers, const Horizon* theoreticalRange = nullptr);

// tar1090's single outline: {"actualRange": {"last24h": {"points": [[lat, lon, alt], ...]}}},
// the bearings with data in bearing order, alt the lower bound of the cell's band in feet
// (a cell keeps no altitude).
std::string tar1090Range(const PlotTable& table, int layer);

// tar1090's multiOutline.json: {"multiRange": [ring, ...]}, a ring of [lat, lon] pairs per
// layer with data, open (tar1090 closes it), longitudes within -180..180. Layers without data
// are left out: tar1090 draws nothing at all when the first ring is empty.
std::string tar1090MultiRange(const PlotTable& table, double homeLat, double homeLon,
                              const std::vector<int>& layers);

} // namespace rizuzez
