// SPDX-License-Identifier: MIT
// Longitude/latitude rings for map files: repeats, loops, holes and the 180th meridian.
#include "maps/rings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace rizuzez {
namespace {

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
        const Ring p = openWithoutRepeats(part);
        if (p.size() >= 3 && doubleArea(p) > 0.0) {
            parts.push_back(closed(p));
        }
    }
    return parts;
}

// Whether p lies inside the closed ring (even-odd rule, plain longitude/latitude).
bool inside(const LonLat& p, const Ring& closedRing) {
    bool in = false;
    for (std::size_t i = 0; i + 1 < closedRing.size(); ++i) {
        const LonLat& a = closedRing[i];
        const LonLat& b = closedRing[i + 1];
        if ((a.lat > p.lat) != (b.lat > p.lat) &&
            p.lon < a.lon + (p.lat - a.lat) / (b.lat - a.lat) * (b.lon - a.lon)) {
            in = !in;
        }
    }
    return in;
}

} // namespace

double round6(double degrees) {
    return std::round(degrees * 1e6) / 1e6;
}

double normalLon(double lon) {
    return lon - 360.0 * std::round(lon / 360.0);
}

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

Ring openWithoutRepeats(const Ring& ring) {
    Ring out = withoutRepeats(ring);
    while (out.size() > 1 && out.back() == out.front()) {
        out.pop_back();
    }
    return out;
}

Ring closed(Ring open) {
    if (!open.empty()) {
        open.push_back(open.front());
    }
    return open;
}

bool withinWorld(const Ring& ring) {
    return std::all_of(ring.begin(), ring.end(),
                       [](const LonLat& p) { return p.lon >= -180.0 && p.lon <= 180.0; });
}

bool hasRepeats(const Ring& open) {
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (std::find(open.begin() + static_cast<std::ptrdiff_t>(i) + 1, open.end(), open[i]) !=
            open.end()) {
            return true;
        }
    }
    return false;
}

std::vector<Ring> loopsOf(const Ring& closedRing) {
    const Ring open = openWithoutRepeats(closedRing);
    std::vector<Ring> loops;
    Ring path;
    for (std::size_t i = 0; !open.empty() && i <= open.size(); ++i) {
        const LonLat& v = open[i % open.size()];
        const auto again = std::find(path.begin(), path.end(), v);
        if (again == path.end()) {
            path.push_back(v);
            continue;
        }
        Ring loop(again, path.end());
        path.erase(again + 1, path.end());
        if (loop.size() >= 3 && doubleArea(loop) != 0.0) {
            loop.push_back(loop.front());
            loops.push_back(std::move(loop));
        }
    }
    return loops;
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

std::vector<Ring> splitLineAtAntimeridian(const Ring& line) {
    // Longitudes continued from point to point: each step at most half way round.
    Ring path;
    for (const LonLat& p : line) {
        path.push_back(
            path.empty() ? p : LonLat{path.back().lon + normalLon(p.lon - path.back().lon), p.lat});
    }
    const bool crosses = std::any_of(
        path.begin(), path.end(), [](const LonLat& p) { return p.lon < -180.0 || p.lon > 180.0; });
    if (!crosses) {
        return {line};
    }
    // Each step lies in one copy of the world (a multiple of 360 degrees off), the one of its
    // middle; a cut splits a step crossing the meridian into two. A new copy starts a piece.
    auto copyOf = [](const LonLat& u, const LonLat& v) {
        return std::floor(((u.lon + v.lon) / 2.0 + 180.0) / 360.0);
    };
    std::vector<Ring> pieces;
    Ring piece;
    double pieceCopy = 0.0;
    auto step = [&](const LonLat& u, const LonLat& v) {
        if (!piece.empty() && u == v) {
            return;
        }
        const double copy = copyOf(u, v);
        if (piece.empty() || copy != pieceCopy) {
            if (!piece.empty()) {
                pieces.push_back(std::move(piece));
            }
            piece = {{round6(u.lon - 360.0 * copy), round6(u.lat)}};
            pieceCopy = copy;
        }
        piece.push_back({round6(v.lon - 360.0 * copy), round6(v.lat)});
    };
    for (std::size_t i = 1; i < path.size(); ++i) {
        const LonLat& q = path[i - 1];
        const LonLat& p = path[i];
        // A meridian 180 + 360 k strictly between the two points: cut there.
        const double lo = std::min(p.lon, q.lon), hi = std::max(p.lon, q.lon);
        const double edge = 180.0 + 360.0 * std::floor((hi - 180.0) / 360.0);
        if (lo < edge && edge < hi) {
            const double f = (edge - q.lon) / (p.lon - q.lon);
            const LonLat cut{edge, q.lat + f * (p.lat - q.lat)};
            step(q, cut);
            step(cut, p);
        } else {
            step(q, p);
        }
    }
    if (!piece.empty()) {
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

std::vector<Polygon> polygonsOf(const Ring& closedRing) {
    std::vector<Ring> areas, holes;
    for (Ring& loop : loopsOf(closedRing)) {
        (doubleArea(Ring(loop.begin(), loop.end() - 1)) > 0.0 ? areas : holes)
            .push_back(std::move(loop));
    }
    std::vector<Polygon> polygons;
    for (const Ring& area : areas) {
        std::vector<Ring> parts = splitAtAntimeridian(area);
        if (parts.size() > 1 || !withinWorld(area)) {
            for (Ring& part : parts) {
                polygons.push_back({std::move(part)});
            }
            continue;
        }
        polygons.push_back({area});
        for (const Ring& hole : holes) {
            LonLat mid{0.0, 0.0};
            for (std::size_t i = 0; i + 1 < hole.size(); ++i) {
                mid.lon += hole[i].lon / static_cast<double>(hole.size() - 1);
                mid.lat += hole[i].lat / static_cast<double>(hole.size() - 1);
            }
            if (inside(mid, area)) {
                polygons.back().push_back(hole);
            }
        }
    }
    return polygons;
}

} // namespace rizuzez
