// Plain-double distance and course from the station, with a bound on the extended computation.
// SPDX-License-Identifier: MIT
#pragma once

namespace rizuzez {

// sin and cos of deg degrees, |deg| <= 720, each within 4.1 u (u = 2^-53) of the true value
// for the double deg given: the nearest whole degree from a table, turned by the rest through
// short series (estimate.cpp). Cheaper than the C library's sincos (bench_decoder BM_SinCos),
// which must reduce any double and cannot use that the angle is small and in degrees.
void sinCosDegrees(double deg, double& s, double& c);

struct WholeDegrees;

// An estimate of what HomeTrig::distCourseTo computes for the same points: that exact
// computation gives a valid distance and course, and lies within the stated errors of these.
struct DistCourseEstimate {
    double distance = 0.0;      // nautical miles
    double course = 0.0;        // degrees, strictly between 0 and 360, never 180
    double distanceError = 0.0; // NM: |exact distance - distance| <= distanceError
    double courseError = 0.0;   // degrees: |exact course - course| <= courseError
};

// The target seen from the station before any arc tangent: the direction's components and the
// terms of the error bound (estimate.cpp). Filled by HomeEstimate::prepare.
struct EstimateParts {
    double x = 0.0, y = 0.0, z = 0.0; // north, east, up; sd = hypot(x, y)
    double sd = 0.0, s = 0.0;         // sin d and a lower bound of it
    double courseOwn = 0.0, sigma = 0.0, cx = 0.0;
};

// Estimates from a fixed station (decimal degrees, east positive), at a fraction of the cost
// of the extended computation. The bound is derived in estimate.cpp.
class HomeEstimate {
public:
    HomeEstimate() = default; // no station: every estimate declines
    HomeEstimate(double lat, double lon);

    // estimate() in two steps: prepare declines exactly where estimate does; finish gives the
    // very estimate. Between them, distanceBounds() and cell() may settle the common cases
    // without arc tangents.
    bool prepare(double lat2, double lon2, EstimateParts& parts) const;
    void finish(const EstimateParts& parts, DistCourseEstimate& out) const;

    // From prepared parts: bounds (NM) of the exact distance, from a short series up to 45
    // degrees, beyond from the estimate.
    void distanceBounds(const EstimateParts& parts, double& atLeast, double& atMost) const;
    // The bearing cell (0..359, bearingCell's rule) of the exact course, where the prepared
    // parts prove it without arc tangents; false where the course lies too near a half degree.
    bool cell(const EstimateParts& parts, int& bearing) const;

    // true with out filled in, or false where no bound can be given: the target within about
    // 0.0035 NM of the station or of its antipode, nearly due north or south of it (where the
    // exact course may fail), a station within 0.06 degrees of a pole, coordinates beyond
    // +-90 / +-360 degrees or not numbers. The caller then computes exactly.
    bool estimate(double lat2, double lon2, DistCourseEstimate& out) const;

private:
    bool m_usable = false;
    const WholeDegrees* m_degrees = nullptr; // the table of sinCosDegrees, set with a station
    double m_lon1 = 0.0;
    double m_sinPhi1 = 0.0, m_cosPhi1 = 1.0;
};

} // namespace rizuzez
