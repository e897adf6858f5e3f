// Plain-double distance and course from the station, with a bound on the extended computation.
// SPDX-License-Identifier: MIT
#pragma once

namespace rizuzez {

// An estimate of what HomeTrig::distCourseTo computes for the same points: that exact
// computation gives a valid distance and course, and lies within the stated errors of these.
struct DistCourseEstimate {
    double distance = 0.0;      // nautical miles
    double course = 0.0;        // degrees, strictly between 0 and 360, never 180
    double distanceError = 0.0; // NM: |exact distance - distance| <= distanceError
    double courseError = 0.0;   // degrees: |exact course - course| <= courseError
};

// Estimates from a fixed station (decimal degrees, east positive), at a fraction of the cost
// of the extended computation. The bound is derived in estimate.cpp.
class HomeEstimate {
public:
    HomeEstimate() = default; // no station: every estimate declines
    HomeEstimate(double lat, double lon);

    // true with out filled in, or false where no bound can be given: the target within about
    // 0.0035 NM of the station or of its antipode, nearly due north or south of it (where the
    // exact course may fail), a station within 0.06 degrees of a pole, coordinates beyond
    // +-90 / +-360 degrees or not numbers. The caller then computes exactly.
    bool estimate(double lat2, double lon2, DistCourseEstimate& out) const;

private:
    bool m_usable = false;
    double m_lon1 = 0.0;
    double m_sinPhi1 = 0.0, m_cosPhi1 = 1.0;
};

} // namespace rizuzez
