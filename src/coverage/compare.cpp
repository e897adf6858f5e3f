// Comparison figures of two coverage tables, their JSON and GeoJSON renderings.
// SPDX-License-Identifier: MIT
#include "coverage/compare.h"

#include "coverage/mapexport.h"
#include "coverage/outline.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rizuzez {
namespace {

constexpr const char* SectorNames[SectorCount] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

double soundDistance(double d) {
    return std::isfinite(d) && d > 0.0 ? d : 0.0;
}

int wrap(int bearing) {
    return ((bearing % BearingCount) + BearingCount) % BearingCount;
}

// Spherical excess of the triangle station - vertex at d1 - vertex at d2 (NM), the two sides
// one degree apart: tan(E/2) = t1 t2 sin C / (1 + t1 t2 cos C) with t = tan(side / 2).
double wedgeArea(double d1, double d2) {
    constexpr double RadPerNm = std::numbers::pi / 10800.0;
    constexpr double C = std::numbers::pi / 180.0;
    // A side reaching the antipode has no triangle; keep just short of it.
    const double maxSide = std::numbers::pi * (1.0 - 1e-12);
    const double t1 = std::tan(std::min(d1 * RadPerNm, maxSide) / 2.0);
    const double t2 = std::tan(std::min(d2 * RadPerNm, maxSide) / 2.0);
    const double excess = 2.0 * std::atan2(t1 * t2 * std::sin(C), 1.0 + t1 * t2 * std::cos(C));
    return excess * SphereRadiusKm * SphereRadiusKm;
}

nlohmann::json optionalNumber(const std::optional<double>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json furthestJson(const Furthest& f) {
    return {{"dist", f.dist},
            {"bearing", f.bearing < 0 ? nlohmann::json(nullptr) : nlohmann::json(f.bearing)}};
}

nlohmann::json figuresJson(const ChangeFigures& f) {
    return {{"bearings_a", f.bearingsA},
            {"bearings_b", f.bearingsB},
            {"gained", f.gained},
            {"lost", f.lost},
            {"common", f.common},
            {"median_change_nm", optionalNumber(f.medianChange)},
            {"mean_change_nm", optionalNumber(f.meanChange)},
            {"area_a_km2", f.areaA},
            {"area_b_km2", f.areaB},
            {"area_change_km2", f.areaB - f.areaA},
            {"furthest_a", furthestJson(f.furthestA)},
            {"furthest_b", furthestJson(f.furthestB)}};
}

std::string bandLabel(int band) {
    return band == AllBands ? "all" : std::to_string(band);
}

// Vertex of the outline on a bearing: the cell's position, the station when the bearing has
// no data. The longitude is continued across the 180th meridian (within 180 degrees of the
// station's) and left as it is otherwise.
LonLat vertex(const PlotTable& t, int band, int bearing, double homeLat, double homeLon) {
    const int b = band == AllBands ? furthestBand(t, bearing) : band;
    if (b < 0 || soundDistance(t[b][bearing].distance) == 0.0) {
        return {homeLon, homeLat};
    }
    double lon = t[b][bearing].lon;
    if (lon - homeLon > 180.0) {
        lon -= 360.0;
    } else if (lon - homeLon < -180.0) {
        lon += 360.0;
    }
    return {lon, t[b][bearing].lat};
}

using Ring = std::vector<LonLat>;

nlohmann::json positions(const Ring& ring) {
    nlohmann::json out = nlohmann::json::array();
    for (const LonLat& p : ring) {
        out.push_back({p.lon, p.lat});
    }
    return out;
}

bool withinWorld(const Ring& ring) {
    return std::all_of(ring.begin(), ring.end(),
                       [](const LonLat& p) { return p.lon >= -180.0 && p.lon <= 180.0; });
}

// A closed counter-clockwise ring as map geometry: a Polygon, or a MultiPolygon of its parts
// when it crosses the 180th meridian (cut as the coverage outlines are).
nlohmann::json polygonGeometry(const Ring& closedRing) {
    const std::vector<Ring> parts = splitAtAntimeridian(closedRing);
    if (parts.size() == 1) {
        return {{"type", "Polygon"}, {"coordinates", nlohmann::json::array({positions(parts[0])})}};
    }
    nlohmann::json polygons = nlohmann::json::array();
    for (const Ring& r : parts) {
        polygons.push_back(nlohmann::json::array({positions(r)}));
    }
    return {{"type", "MultiPolygon"}, {"coordinates", std::move(polygons)}};
}

nlohmann::json feature(const std::string& role, const std::string& name, nlohmann::json geometry) {
    return {{"type", "Feature"},
            {"properties", {{"role", role}, {"name", name}}},
            {"geometry", std::move(geometry)}};
}

// The area between an inner and an outer outline over bearings from..to (to > from): the
// inner outline forwards, the outer one back, closed.
Ring between(const PlotTable& inner, const PlotTable& outer, int band, int from, int to,
             double homeLat, double homeLon) {
    Ring ring;
    for (int j = from; j <= to; ++j) {
        ring.push_back(vertex(inner, band, wrap(j), homeLat, homeLon));
    }
    for (int j = to; j >= from; --j) {
        ring.push_back(vertex(outer, band, wrap(j), homeLat, homeLon));
    }
    ring.push_back(ring.front());
    return ring;
}

} // namespace

int sectorOf(int bearing) {
    return (wrap(bearing) + SectorWidth / 2) % BearingCount / SectorWidth;
}

int sectorFirstBearing(int sector) {
    return wrap(sector * SectorWidth - SectorWidth / 2);
}

const char* sectorName(int sector) {
    return SectorNames[wrap(sector) % SectorCount];
}

BearingRanges bandRanges(const PlotTable& table, int band) {
    BearingRanges r{};
    for (int i = 0; i < BearingCount; ++i) {
        if (band == AllBands) {
            for (int b = 0; b < BandCount; ++b) {
                r[i] = std::max(r[i], soundDistance(table[b][i].distance));
            }
        } else {
            r[i] = soundDistance(table[band][i].distance);
        }
    }
    return r;
}

double outlineAreaKm2(const BearingRanges& ranges, int first, int count) {
    double area = 0.0;
    for (int k = 0; k < count; ++k) {
        const int i = wrap(first + k);
        area += wedgeArea(soundDistance(ranges[i]), soundDistance(ranges[wrap(i + 1)]));
    }
    return area;
}

ChangeFigures compareRanges(const BearingRanges& a, const BearingRanges& b, int first, int count) {
    ChangeFigures f;
    std::vector<double> changes;
    for (int k = 0; k < count; ++k) {
        const int i = wrap(first + k);
        const double da = soundDistance(a[i]), db = soundDistance(b[i]);
        f.bearingsA += da > 0.0;
        f.bearingsB += db > 0.0;
        f.gained += da == 0.0 && db > 0.0;
        f.lost += da > 0.0 && db == 0.0;
        if (da > 0.0 && db > 0.0) {
            changes.push_back(db - da);
        }
        if (da > f.furthestA.dist) {
            f.furthestA = {da, i};
        }
        if (db > f.furthestB.dist) {
            f.furthestB = {db, i};
        }
    }
    f.common = static_cast<int>(changes.size());
    if (!changes.empty()) {
        double sum = 0.0;
        for (double c : changes) {
            sum += c;
        }
        f.meanChange = sum / static_cast<double>(changes.size());
        std::sort(changes.begin(), changes.end());
        const std::size_t mid = changes.size() / 2;
        f.medianChange =
            changes.size() % 2 == 1 ? changes[mid] : (changes[mid - 1] + changes[mid]) / 2.0;
    }
    f.areaA = outlineAreaKm2(a, first, count);
    f.areaB = outlineAreaKm2(b, first, count);
    return f;
}

Comparison compareCoverage(const PlotTable& a, const PlotTable& b) {
    Comparison c;
    for (int band = 0; band <= AllBands; ++band) {
        const BearingRanges ra = bandRanges(a, band), rb = bandRanges(b, band);
        c.bands[band].whole = compareRanges(ra, rb);
        for (int s = 0; s < SectorCount; ++s) {
            c.bands[band].sectors[s] = compareRanges(ra, rb, sectorFirstBearing(s), SectorWidth);
        }
    }
    return c;
}

std::string comparisonJson(const Comparison& c, const std::vector<int>& bands,
                           const std::string& nameA, const std::string& nameB) {
    nlohmann::json out;
    out["a"] = nameA;
    out["b"] = nameB;
    out["area"] = "km2 on the sphere of radius 6366.71 km (1 NM = 1 minute of arc), "
                  "outline through whole bearings";
    out["bands"] = nlohmann::json::array();
    for (int band : bands) {
        const BandComparison& bc = c.bands[band];
        nlohmann::json j = figuresJson(bc.whole);
        j["band"] = bandLabel(band);
        j["sectors"] = nlohmann::json::array();
        for (int s = 0; s < SectorCount; ++s) {
            nlohmann::json sj = figuresJson(bc.sectors[s]);
            sj["sector"] = sectorName(s);
            sj["first_bearing"] = sectorFirstBearing(s);
            sj["last_bearing"] = wrap(sectorFirstBearing(s) + SectorWidth - 1);
            j["sectors"].push_back(std::move(sj));
        }
        out["bands"].push_back(std::move(j));
    }
    return out.dump(2) + "\n";
}

std::string comparisonGeoJson(const PlotTable& a, const PlotTable& b, int band, double homeLat,
                              double homeLon, const std::string& nameA, const std::string& nameB) {
    nlohmann::json features = nlohmann::json::array();
    // Counter-clockwise: bearings run clockwise, so the outlines are walked backwards.
    for (const auto& [table, role, name] :
         {std::tuple{&a, "a", &nameA}, std::tuple{&b, "b", &nameB}}) {
        Ring ring;
        for (int i = BearingCount; i >= 0; --i) {
            ring.push_back(vertex(*table, band, wrap(i), homeLat, homeLon));
        }
        features.push_back(feature(role, *name, polygonGeometry(ring)));
    }

    const BearingRanges ra = bandRanges(a, band), rb = bandRanges(b, band);
    auto sign = [&](int i) {
        return rb[wrap(i)] > ra[wrap(i)] ? 1 : rb[wrap(i)] < ra[wrap(i)] ? -1 : 0;
    };
    for (int s : {1, -1}) {
        const PlotTable& inner = s > 0 ? a : b;
        const PlotTable& outer = s > 0 ? b : a;
        const char* role = s > 0 ? "gain" : "loss";
        int start = 0;
        // Start scanning where the sign differs, so a run is never cut at bearing 0.
        while (start < BearingCount && sign(start) == s) {
            ++start;
        }
        if (start == BearingCount) {
            // All round: the outer outline with the inner one as its hole.
            Ring outerRing, hole;
            for (int i = BearingCount; i >= 0; --i) {
                outerRing.push_back(vertex(outer, band, wrap(i), homeLat, homeLon));
            }
            for (int i = 0; i <= BearingCount; ++i) {
                hole.push_back(vertex(inner, band, wrap(i), homeLat, homeLon));
            }
            if (withinWorld(outerRing) && withinWorld(hole)) {
                features.push_back(
                    feature(role, "",
                            {{"type", "Polygon"},
                             {"coordinates",
                              nlohmann::json::array({positions(outerRing), positions(hole)})}}));
            } else {
                // Across the 180th meridian a ring with a hole cannot be cut as the outlines
                // are: two halves without a hole cover the same area.
                for (const int from : {0, BearingCount / 2}) {
                    features.push_back(feature(
                        role, "",
                        polygonGeometry(between(inner, outer, band, from, from + BearingCount / 2,
                                                homeLat, homeLon))));
                }
            }
            continue;
        }
        for (int k = 0; k < BearingCount;) {
            const int i = start + k;
            if (sign(i) != s) {
                ++k;
                continue;
            }
            int len = 0;
            while (k + len < BearingCount && sign(i + len) == s) {
                ++len;
            }
            // The run with one neighbour on each side, where the outlines meet or cross.
            features.push_back(feature(
                role, "",
                polygonGeometry(between(inner, outer, band, i - 1, i + len, homeLat, homeLon))));
            k += len;
        }
    }
    nlohmann::json out = {{"type", "FeatureCollection"},
                          {"properties", {{"band", bandLabel(band)}}},
                          {"features", std::move(features)}};
    return out.dump() + "\n";
}

} // namespace rizuzez
