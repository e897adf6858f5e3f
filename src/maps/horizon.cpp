// Strict reading of theoretical-range rings and their projection into the polar frame.
// SPDX-License-Identifier: MIT
#include "maps/horizon.h"

#include "geodesy/trigo.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace rizuzez {
namespace {

using nlohmann::json;

// root object > rings array > ring object > points array > point array > number
constexpr int MaxDepth = 5;
// Upper bound on a ring's altitude, checked in ring().
constexpr double MaxAltMetres = 100000.0;
constexpr double FeetToMetres = 0.3048;

// Accepts a JSON number, or a string that from_chars reads to its last character: "12.5" passes,
// while "12.5x" stops early and "" fails outright. A string such as "inf" that from_chars does
// accept is rejected by the finiteness check.
double number(const json& v, const std::string& what) {
    double d = 0.0;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
            throw HorizonError(what + " is not a number");
        }
    } else {
        throw HorizonError(what + " is not a number");
    }
    if (!std::isfinite(d)) {
        throw HorizonError(what + " is not a finite number");
    }
    return d;
}

// Range files give points as [lat, lon], latitude first.
GeoPoint position(const json& lat, const json& lon, const std::string& what) {
    GeoPoint p{number(lat, what + " latitude"), number(lon, what + " longitude")};
    if (!onEarth(p.lat, p.lon)) {
        throw HorizonError(what + " lies outside -90..90, -180..180");
    }
    return p;
}

// total runs across all rings, so the point limit holds for the whole file and not for each ring
// alone.
HorizonRing ring(const json& r, std::size_t index, std::size_t& total) {
    const std::string what = "ring " + std::to_string(index + 1);
    if (!r.is_object() || !r.contains("alt") || !r.contains("points")) {
        throw HorizonError(what + " is not an object with \"alt\" and \"points\"");
    }
    HorizonRing out;
    out.altMetres = number(r["alt"], what + " altitude");
    if (out.altMetres < 0.0 || out.altMetres > MaxAltMetres) {
        throw HorizonError(what + " altitude lies outside 0..100000 m");
    }
    const json& pts = r["points"];
    if (!pts.is_array() || pts.empty()) {
        throw HorizonError(what + " has no \"points\" array");
    }
    // Counted before any point is read, so an oversized ring is rejected without being built.
    total += pts.size();
    if (total > HorizonMaxPoints) {
        throw HorizonError("more than " + std::to_string(HorizonMaxPoints) + " points");
    }
    out.points.reserve(pts.size());
    for (std::size_t k = 0; k < pts.size(); ++k) {
        const json& p = pts[k];
        const std::string pw = what + " point " + std::to_string(k + 1);
        if (!p.is_array() || p.size() != 2) {
            throw HorizonError(pw + " is not a [lat, lon] pair");
        }
        out.points.push_back(position(p[0], p[1], pw));
    }
    return out;
}

double cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

} // namespace

Horizon parseHorizon(std::string_view text) {
    if (text.size() > HorizonMaxFileBytes) {
        throw HorizonError("larger than " + std::to_string(HorizonMaxFileBytes >> 20) + " MB");
    }
    // Bounded while parsing, before anything is built: nesting depth and element count.
    std::size_t values = 0;
    // Runs for every parse event, so deep nesting or too many elements stop the parse before the
    // document is built. A point costs four events (array start, two values, array end), hence the
    // coarse 4 × limit; the exact count per ring follows in ring().
    const json::parser_callback_t guard = [&values](int depth, json::parse_event_t, json&) {
        if (depth > MaxDepth) {
            throw HorizonError("nested deeper than a range file is");
        }
        if (++values > 4 * HorizonMaxPoints) {
            throw HorizonError("more than " + std::to_string(HorizonMaxPoints) + " points");
        }
        return true;
    };
    json doc;
    try {
        doc = json::parse(text.begin(), text.end(), guard);
    } catch (const json::parse_error& e) {
        // e.byte is the offset of the error in the text.
        throw HorizonError("not valid JSON (at byte " + std::to_string(e.byte) + ")");
    } catch (const json::exception&) {
        // Other library exceptions, such as a number too large for the library's number types.
        throw HorizonError("not valid JSON (a number out of range)");
    }
    if (!doc.is_object()) {
        throw HorizonError("not a JSON object");
    }
    Horizon h;
    // The site is optional, but it needs both coordinates or neither.
    if (doc.contains("lat") || doc.contains("lon")) {
        if (!doc.contains("lat") || !doc.contains("lon")) {
            throw HorizonError("the site has \"lat\" or \"lon\" but not both");
        }
        h.site = position(doc["lat"], doc["lon"], "the site");
    }
    if (!doc.contains("rings") || !doc["rings"].is_array() || doc["rings"].empty()) {
        throw HorizonError("no \"rings\" array");
    }
    const json& rings = doc["rings"];
    if (rings.size() > HorizonMaxRings) {
        throw HorizonError("more than " + std::to_string(HorizonMaxRings) + " rings");
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        h.rings.push_back(ring(rings[i], i, total));
    }
    return h;
}

// Reads in 64 KiB chunks and checks the size after each one, so an oversized file is abandoned
// after at most one chunk past the limit. Errors from parseHorizon are rethrown with the path in
// front.
Horizon loadHorizonFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw HorizonError(path + ": cannot be read");
    }
    std::string text;
    char buf[65536];
    // read() returns false on the final partial chunk, and gcount() still lets that tail be
    // appended.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        if (text.size() > HorizonMaxFileBytes) {
            throw HorizonError(path + ": larger than " + std::to_string(HorizonMaxFileBytes >> 20) +
                               " MB");
        }
    }
    if (in.bad()) {
        throw HorizonError(path + ": cannot be read");
    }
    try {
        return parseHorizon(text);
    } catch (const HorizonError& e) {
        throw HorizonError(path + ": " + e.what());
    }
}

// Picks the ring whose altitude is nearest the band's upper edge: (b + 1) × 10,000 ft, which is
// 3048 m for band 0 and 12,192 m for band 3, the edge also used for AllBands. With rings at 3000
// and 3100 m, band 0 takes 3000 (48 m off, against 52). An exact tie goes to the higher ring, and
// no rings gives -1.
int ringForBand(const Horizon& horizon, int band) {
    const int b = band >= AllBands ? BandCount - 1 : band;
    const double upper = (b + 1) * 10000.0 * FeetToMetres;
    int best = -1;
    for (int i = 0; i < static_cast<int>(horizon.rings.size()); ++i) {
        const double alt = horizon.rings[i].altMetres;
        if (best < 0) {
            best = i;
            continue;
        }
        const double was = std::abs(horizon.rings[best].altMetres - upper);
        const double now = std::abs(alt - upper);
        if (now < was || (now == was && alt > horizon.rings[best].altMetres)) {
            best = i;
        }
    }
    return best;
}

std::vector<PolarPoint> projectRing(const HorizonRing& ring, double homeLat, double homeLon) {
    std::vector<PolarPoint> out;
    out.reserve(ring.points.size());
    for (const GeoPoint& p : ring.points) {
        const DistCourse dc = distanceAndCourse(homeLat, homeLon, p.lat, p.lon);
        // A point at the station, or one that cannot be computed, goes to the polar origin.
        if (dc.distance == InvalidValue || dc.course == InvalidValue) {
            out.push_back({0.0, 0.0});
        } else {
            out.push_back({dc.course, dc.distance});
        }
    }
    return out;
}

// Turns a closed polygon of polar points into the furthest range met on each whole bearing. Points
// are placed in a plane with x = dist·sin(course) (east) and y = dist·cos(course) (north). Each
// edge, including the one from the last point back to the first, is intersected with the ray along
// bearing b: t is the distance along the ray and s the position along the edge. Only t above the
// stored value is kept, so hits behind the station never count. With fewer than two points every
// range stays 0.
BearingRanges ringRanges(const std::vector<PolarPoint>& ring) {
    BearingRanges r{};
    const std::size_t n = ring.size();
    constexpr double Rad = std::numbers::pi / 180.0;
    for (std::size_t k = 0; k < n && n >= 2; ++k) {
        const PolarPoint& p = ring[k];
        const PolarPoint& q = ring[(k + 1) % n];
        const double px = p.dist * std::sin(p.course * Rad), py = p.dist * std::cos(p.course * Rad);
        const double qx = q.dist * std::sin(q.course * Rad), qy = q.dist * std::cos(q.course * Rad);
        const double dx = qx - px, dy = qy - py;
        // The whole bearings the segment can meet: its angular span seen from the station,
        // every bearing when it passes through the station.
        double span = std::remainder(q.course - p.course, 360.0);
        int from = 0, count = 360;
        if (std::abs(span) < 179.999 && p.dist > 0.0 && q.dist > 0.0) {
            const double lo = span >= 0 ? p.course : q.course;
            // The 1e-9 slack lets a course within rounding of a whole bearing include that
            // bearing.
            from = static_cast<int>(std::ceil(lo - 1e-9));
            count = static_cast<int>(std::floor(lo + std::abs(span) + 1e-9)) - from + 1;
        }
        for (int j = 0; j < count; ++j) {
            const int b = ((from + j) % 360 + 360) % 360;
            const double ux = std::sin(b * Rad), uy = std::cos(b * Rad);
            const double denom = cross(ux, uy, dx, dy);
            // The ray is parallel to the edge and cannot meet it at a single point.
            if (denom == 0.0) {
                continue;
            }
            const double t = cross(px, py, dx, dy) / denom;
            const double s = cross(px, py, ux, uy) / denom;
            // The small tolerance on s keeps hits exactly at an edge's end points.
            if (s >= -1e-12 && s <= 1.0 + 1e-12 && t > r[b]) {
                r[b] = t;
            }
        }
    }
    return r;
}

// Sum of reached range over sum of theoretical range, taken only over the bearings where the
// theory has range. For example, theory 100 and 200 with reached 50 and 200 gives 250 / 300 ≈
// 0.83. A result above 1 is possible, and with no theoretical range at all the result is empty.
std::optional<double> reachFraction(const BearingRanges& reached, const BearingRanges& theory,
                                    int first, int count) {
    double sumReached = 0.0, sumTheory = 0.0;
    for (int k = 0; k < count; ++k) {
        const int i = ((first + k) % BearingCount + BearingCount) % BearingCount;
        if (theory[i] > 0.0) {
            sumTheory += theory[i];
            sumReached += reached[i];
        }
    }
    if (sumTheory <= 0.0) {
        return std::nullopt;
    }
    return sumReached / sumTheory;
}

} // namespace rizuzez
