// The theoretical range of a site (terrain-limited "upintheair.json" rings): strict reading,
// projection into the plot's polar frame and the fraction of it the station reaches.
// SPDX-License-Identifier: MIT
#pragma once

#include "coverage/bearingranges.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rizuzez {

// A file that is not a usable range file; the message is one line.
struct HorizonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GeoPoint {
    double lat = 0.0, lon = 0.0; // decimal degrees, north and east positive
};

struct HorizonRing {
    double altMetres = 0.0; // altitude of the aircraft the ring is computed for
    std::vector<GeoPoint> points;
};

struct Horizon {
    std::optional<GeoPoint> site; // the file's "lat", "lon" when it has them
    std::vector<HorizonRing> rings;
};

// Limits that keep a hostile file from taking the machine: the whole file, the rings and the
// points of all rings together.
inline constexpr std::size_t HorizonMaxFileBytes = 32u << 20;
inline constexpr std::size_t HorizonMaxRings = 64;
inline constexpr std::size_t HorizonMaxPoints = 200000;

// Reads the JSON object {"rings": [{"alt": metres, "points": [[lat, lon], ...]}, ...]} with an
// optional site "lat", "lon" ("id" and other members are ignored). Numbers may be JSON numbers
// or strings holding one, as some services write "alt". Rejects with HorizonError: anything
// that is not such an object, a ring without points, coordinates outside -90..90 / -180..180,
// an altitude outside 0..100,000 m, non-finite numbers, more than the limits above, nesting
// deeper than the format has.
Horizon parseHorizon(std::string_view json);
// parseHorizon of a file; HorizonError naming the file when it cannot be read or is larger
// than HorizonMaxFileBytes.
Horizon loadHorizonFile(const std::string& path);

// The ring that goes with a band: the one whose altitude is nearest the band's upper bound
// (10,000, 20,000, 30,000 and 40,000 ft = 3048, 6096, 9144, 12192 m; AllBands takes band 3's),
// the higher ring on ties; -1 when there is none.
int ringForBand(const Horizon& horizon, int band);

// A ring point in the plot's polar frame seen from the station.
struct PolarPoint {
    double course = 0.0; // degrees, 0 north, clockwise
    double dist = 0.0;   // NM
};
std::vector<PolarPoint> projectRing(const HorizonRing& ring, double homeLat, double homeLon);

// The ring's range on each whole bearing: where the ray from the station on that bearing
// leaves the ring (the closed polygon of the projected points in the plot's flat polar frame);
// 0 where the ray does not meet it.
BearingRanges ringRanges(const std::vector<PolarPoint>& ring);

// Fraction of the theoretical range reached: sum of the reached distances over sum of the
// ring's, over the bearings where the ring has a range (distances beyond the ring count in
// full); absent when the ring has none there.
std::optional<double> reachFraction(const BearingRanges& reached, const BearingRanges& theory,
                                    int first = 0, int count = BearingCount);

} // namespace rizuzez
