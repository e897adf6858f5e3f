// The whole-degree cell of a course: the one rule the exact and the estimated paths share.
// SPDX-License-Identifier: MIT
#pragma once

#include <cmath>

namespace rizuzez {

// Nearest whole number, a tie going to the even one. For 0 <= x < 2^52, adding and taking
// away 2^52 rounds x to a whole number under the default rounding; that covers every course.
inline double roundHalfEven(double x) {
    constexpr double TwoTo52 = 4503599627370496.0;
    if (x >= 0.0 && x < TwoTo52) {
        return (x + TwoTo52) - TwoTo52;
    }
    return std::nearbyint(x);
}

// The bearing cell (0..359) a course in degrees is recorded in, or -1 when it is not
// recorded (a negative course, above 360, or a NaN). 360 (359.5 up to due north) is bearing 0.
// Depends on the course only through roundHalfEven(course): two courses that round to the same
// whole degree share their cell, which is what lets an estimate decide it.
inline int bearingCell(double course) {
    const double bearing = roundHalfEven(course);
    if (!(bearing >= 0.0 && bearing <= 360.0)) {
        return -1;
    }
    return bearing == 360.0 ? 0 : static_cast<int>(bearing);
}

} // namespace rizuzez
