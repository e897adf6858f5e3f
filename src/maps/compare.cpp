// Comparison figures of two coverage tables, their JSON and GeoJSON renderings.
// SPDX-License-Identifier: MIT
#include "maps/compare.h"

#include "maps/geojsongeometry.h"
#include "maps/rings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rizuzez {
namespace {

constexpr const char* SectorNames[SectorCount] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};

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

// The point the range of a whole bearing reaches from the station, on the sphere the
// distances are measured on: the vertex of the outline as the radar plot draws it and the
// areas are measured; the station where the bearing has no data. The longitude is continued
// across the 180th meridian (within 180 degrees of the station's).
LonLat polarVertex(const BearingRanges& r, int bearing, double homeLat, double homeLon) {
    const double dist = r[wrap(bearing)];
    if (dist <= 0.0) {
        return {homeLon, homeLat};
    }
    constexpr double Rad = std::numbers::pi / 180.0;
    const double d = dist / 60.0 * Rad, theta = wrap(bearing) * Rad, phi1 = homeLat * Rad;
    const double phi2 =
        std::asin(std::sin(phi1) * std::cos(d) + std::cos(phi1) * std::sin(d) * std::cos(theta));
    const double dLon = std::atan2(std::sin(theta) * std::sin(d) * std::cos(phi1),
                                   std::cos(d) - std::sin(phi1) * std::sin(phi2));
    return {homeLon + dLon / Rad, phi2 / Rad};
}

// Where the segments p0-p1 and q0-q1 cross, in plain longitude/latitude (on p0-p1, the point
// nearest the crossing of the two lines).
LonLat crossing(const LonLat& p0, const LonLat& p1, const LonLat& q0, const LonLat& q1) {
    const double rx = p1.lon - p0.lon, ry = p1.lat - p0.lat;
    const double sx = q1.lon - q0.lon, sy = q1.lat - q0.lat;
    const double d = rx * sy - ry * sx;
    const double t =
        d == 0.0 ? 0.5
                 : std::clamp(((q0.lon - p0.lon) * sy - (q0.lat - p0.lat) * sx) / d, 0.0, 1.0);
    return {p0.lon + t * rx, p0.lat + t * ry};
}

nlohmann::json feature(const std::string& role, const std::string& name, nlohmann::json geometry) {
    return {{"type", "Feature"},
            {"properties", {{"role", role}, {"name", name}}},
            {"geometry", std::move(geometry)}};
}

// The area between an inner and an outer outline (ranges per bearing) over bearings from..to
// (to > from), its vertices in the plot's polar frame (polarVertex), so that the two outlines
// meet only where their ranges do: the inner outline forwards, the outer one back, closed.
// Where the outlines cross between the first (or last) two bearings, that end is the crossing
// point rather than two vertices on either side of it, which would twist the ring.
Ring between(const BearingRanges& inner, const BearingRanges& outer, int from, int to,
             bool crossAtFrom, bool crossAtTo, double homeLat, double homeLon) {
    Ring in, out;
    for (int j = from; j <= to; ++j) {
        in.push_back(polarVertex(inner, j, homeLat, homeLon));
        out.push_back(polarVertex(outer, j, homeLat, homeLon));
    }
    const std::size_t n = in.size();
    if (crossAtFrom && n >= 2) {
        in.front() = out.front() = crossing(in[0], in[1], out[0], out[1]);
    }
    if (crossAtTo && n >= 2) {
        in.back() = out.back() = crossing(in[n - 2], in[n - 1], out[n - 2], out[n - 1]);
    }
    // An end where neither has data is the station twice, its two spokes on one ray: left
    // out, the area begins on the next bearing.
    if (n >= 2 && inner[wrap(to)] == 0.0 && outer[wrap(to)] == 0.0) {
        in.pop_back();
        out.pop_back();
    }
    if (n >= 2 && inner[wrap(from)] == 0.0 && outer[wrap(from)] == 0.0) {
        in.erase(in.begin());
        out.erase(out.begin());
    }
    Ring ring = in;
    ring.insert(ring.end(), out.rbegin(), out.rend());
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
    const BearingRanges ra = bandRanges(a, band), rb = bandRanges(b, band);
    for (const auto& [ranges, role, name] :
         {std::tuple{&ra, "a", &nameA}, std::tuple{&rb, "b", &nameB}}) {
        Ring ring;
        for (int i = BearingCount; i >= 0; --i) {
            ring.push_back(polarVertex(*ranges, i, homeLat, homeLon));
        }
        features.push_back(feature(role, *name, geoJsonPolygons(polygonsOf(ring))));
    }

    auto sign = [&](int i) {
        return rb[wrap(i)] > ra[wrap(i)] ? 1 : rb[wrap(i)] < ra[wrap(i)] ? -1 : 0;
    };
    for (int s : {1, -1}) {
        const BearingRanges& inner = s > 0 ? ra : rb;
        const BearingRanges& outer = s > 0 ? rb : ra;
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
                outerRing.push_back(polarVertex(outer, i, homeLat, homeLon));
            }
            for (int i = 0; i <= BearingCount; ++i) {
                hole.push_back(polarVertex(inner, i, homeLat, homeLon));
            }
            const Ring openHole(hole.begin(), hole.end() - 1);
            if (withinWorld(outerRing) && withinWorld(hole) && !hasRepeats(openHole)) {
                features.push_back(feature(role, "", geoJsonPolygons({{outerRing, hole}})));
            } else {
                // Across the 180th meridian a ring with a hole cannot be cut as the outlines
                // are, nor can a hole that touches itself at the station be a hole: two halves
                // without a hole cover the same area.
                for (const int from : {0, BearingCount / 2}) {
                    features.push_back(feature(role, "",
                                               geoJsonPolygons(polygonsOf(between(
                                                   inner, outer, from, from + BearingCount / 2,
                                                   false, false, homeLat, homeLon)))));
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
            nlohmann::json geometry =
                geoJsonPolygons(polygonsOf(between(inner, outer, i - 1, i + len, sign(i - 1) == -s,
                                                   sign(i + len) == -s, homeLat, homeLon)));
            if (!geometry.is_null()) { // a lone spike has no area
                features.push_back(feature(role, "", std::move(geometry)));
            }
            k += len;
        }
    }
    nlohmann::json out = {{"type", "FeatureCollection"},
                          {"properties", {{"band", bandLabel(band)}}},
                          {"features", std::move(features)}};
    return out.dump() + "\n";
}

} // namespace rizuzez
