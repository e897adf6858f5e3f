// Test helper: the point at a given course and distance from a station, for aiming positions.
// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>

namespace rizuzez::testing {

struct LatLon {
    double lat, lon;
};

// The point at course (degrees) and angular distance (radians) from lat, lon (degrees),
// through the long double direct formulas and rounded to doubles: it lies within about
// 1e-13 degrees of the course asked for, so positions can be aimed at rounding boundaries.
inline LatLon destination(double lat, double lon, long double course, long double dist) {
    const long double rad = 3.141592653589793238462643383279502884L / 180.0L;
    const long double phi1 = lat * rad, c = course * rad;
    const long double sinPhi2 =
        std::sin(phi1) * std::cos(dist) + std::cos(phi1) * std::sin(dist) * std::cos(c);
    const long double phi2 = std::asin(sinPhi2);
    const long double dl = std::atan2(std::sin(c) * std::sin(dist) * std::cos(phi1),
                                      std::cos(dist) - std::sin(phi1) * sinPhi2);
    return {static_cast<double>(phi2 / rad),
            static_cast<double>(std::remainder(lon + dl / rad, 360.0L))};
}

} // namespace rizuzez::testing
