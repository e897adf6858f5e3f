// Plain-double great-circle distance and course with an error bound against trigo.cpp.
//
// Method. With phi the latitudes, dl = lon2 - lon1 (radians) and the unit vectors of the
// two points, the direction to the target seen from the station has the components
//   y = sin dl cos phi2                               (east,  sin d sin c)
//   x = cos phi1 sin phi2 - sin phi1 cos phi2 cos dl  (north, sin d cos c)
//   z = sin phi1 sin phi2 + cos phi1 cos phi2 cos dl  (cos d)
// so that d = atan2(hypot(x, y), z) and c = atan2(y, x). Unlike the arc cosines of the exact
// computation, both arc tangents are well conditioned everywhere: an absolute error e in
// (x, y, z) moves d by about e, and c by about e / sin d.
//
// Error bound. u = 2^-53 (double), U = 2^-64 (x86 long double); |lat| <= 90, |lon| <= 360,
// so |phi| <= pi/2 and |dl| <= 4 pi. "True" values are those of the real numbers the decimal
// inputs denote. Constants are rounded up generously; second-order terms are dropped and
// covered by that slack.
//
// 1. This estimate.
//    Inputs: sinCosDegrees (below) gives the sine and cosine of the degrees it is handed
//    within 4.1u. For phi it is handed lat itself: sin/cos phi carry <= 4.1u. For dl it is
//    handed lon2 - lon1, rounded by <= 720u degrees, 4 pi u <= 12.6u radians: sin/cos dl carry
//    <= 17u. The budget below keeps 6u and 40u, ample for both (it was written for glibc's
//    sincos of radians: 4u and 38u of inputs and 1 ulp of each result). Products and sums of
//    terms <= 1 add u each:
//    |e_y| <= 48u, |e_x|, |e_z| <= 68u, so the point (x, y) is off by <= 97u and
//    sd = hypot(x, y) (rounding 2u) by <= 100u from sin d. The point (sd, z) lies within
//    122u of (sin d, cos d) on the unit circle: d errs by <= 122u + ulp(atan2) <= 140u.
//    The course c = atan2(y, x) errs by <= 97u / (sd - 97u) + ulp <= 128u / s + 16u, with
//    s = sd - 128u a lower bound of the true sin d.
// 2. The extended computation (trigo.cpp, HomeTrig::distCourseTo).
//    Inputs rounded to doubles in radians: <= 2u on each latitude, <= 8u on each longitude,
//    so <= 20u in all; d and c move by <= 20u and by <= sqrt(2) * 20u / s respectively
//    (dc = (x dy - y dx) / s^2 with |dx|, |dy| bounded by the sum of the input errors).
//    Distance: the cosine X errs by <= 16U, the radicand 1 - X^2 by <= 33U, its root by
//    <= 17U / s, atan2 adds a few U: <= 24U / s. d is then held as a double, turned into
//    degrees (a double) and into miles (a double): <= 3 roundings of u relative.
//    So |exact d - true d| <= 20u + 24U / s + 3u d <= 40u + 24U / s.
//    Course: it takes d_e (d back in radians via degrees, off by <= 40u + 24U / s + 2u d)
//    and forms cx = (sin phi2 - sin phi1 cos d_e) / (sin d_e cos phi1). The numerator errs by
//    <= |e_d| + 8U, the divisor relatively by <= (|e_d| + 4U) / s, hence
//      |cx - cos c| <= 2 (|e_d| + 8U) / (s cos phi1) + u (the western branch holds cx as a
//      double) <= (100u + 64U / s) / (s cos phi1) + 2u = Cx.
//    The arc cosine then errs by <= Cx / sqrt(1 - cx^2). If the true |sin c| >= sigma and
//    Cx <= sigma^2 / 4, then 1 - |cx| >= sigma^2 / 2 - Cx >= sigma^2 / 4, so cx stays inside
//    (-1, 1) (the computation cannot fail), sqrt(1 - cx^2) >= sigma / 2 and the course errs
//    by <= 2 Cx / sigma, plus 4U / sigma for the root and arc tangent of long doubles.
//    The branch (east or west) follows the sign of sin(lambda2 - lambda1); it is right when
//    |sin dl| >= sigma s exceeds the input errors, 64u being ample.
// 3. sigma. The true |sin c| is at least |y| / sd less the course error of 1 and the error
//    of that quotient (<= 150u / s): sigma = |y| / sd - 128u / s - 16u - 256u / s.
//
// Bounds returned, with those terms and the final roundings (4u of the distance in miles,
// 8u of 360 degrees for the course in degrees):
//   distance: (10800 / pi) (512u + 64U / s) + 4u distance            (about 2e-10 NM)
//   course:   (180 / pi) (128u / s + 16u + (2 Cx + 4U) / sigma + 40u (1 + 1 / s)) + 2880u
// The estimate declines unless sd >= 1e-6 (the exact distance and course are then far from
// their failure at d = 0 and d = pi), sigma >= 1e-9, sigma^2 >= 4 Cx and sigma s >= 64u, and
// unless the station's cos phi1 >= 1e-3 (the exact course has a pole rule of its own).
//
// Cell and distance without arc tangents (HomeEstimate::cell). With phi the exact angle of the
// computed point (x, y) and M the course bound above in radians (courseError / (180 / pi)),
// the exact course lies within M of phi. Whole degree k takes every course strictly between
// k - 0.5 and k + 0.5 degrees (k = 360 and k = 0 are both bearing 0), so the cell is k when
// phi - theta_lo > M and theta_hi - phi > M, theta the half degrees on either side. With r
// = hypot(x, y), r sin(phi - theta) = y cos theta - x sin theta: if sin(phi - theta_lo) > M and
// sin(theta_hi - phi) > M, both angles lie in (M, pi) and add up to one degree, so both lie in
// (M, 1 degree): the cell is proven. The cross products are computed with table values of
// sin and cos within 16u (a double sine of a double angle below 2 pi, where long double is
// double) and |x|, |y| <= r: they err by <= 36u r; sd is within 2u r of r. So the test
//   y cos theta_lo - x sin theta_lo > (M + 64u) sd   (and alike for theta_hi)
// proves the first; k comes from a rough arc tangent, which the test checks.
// Distance: for z > 0, atan2(sd, z) = atan(Q), Q = sd / z, and atan(Q) <= atan(q) + u q with q
// the quotient in doubles. Up to q = 1 (45 degrees) the series of the arc tangent alternates
// with falling terms, so q - q^3 / 3 <= atan(q) <= q - q^3 / 3 + q^5 / 5, which doubles give
// within 4u q. By 1. and 2. the exact distance is then at most that sum + 16u q + 163u + 24U / s
// radians, in miles (with the roundings of the product and of the conversions, 11u relative)
//   at most (q - q^3 / 3 + q^5 / 5 + 16u q) RadToNm (1 + 16u) + (10800 / pi) (512u + 64U / s),
//   at least (q - q^3 / 3 - 16u q) RadToNm (1 - 16u) - (10800 / pi) (512u + 64U / s).
// Beyond 45 degrees the estimate's own distance and bound serve (one arc tangent).
// tests/estimate_test.cpp holds the bound over millions of random and adversarial points.
// SPDX-License-Identifier: MIT
#include "geodesy/estimate.h"

#include "geodesy/extended.h"

#include <cfloat>
#include <cmath>

namespace rizuzez {
namespace {

constexpr double Ud = 0x1p-53; // unit roundoff of double
constexpr double Ul = 0x1p-64; // unit roundoff of the x86 long double
constexpr double Pi = 3.141592653589793238462643383279502884;
constexpr double DegToRad = Pi / 180.0;
constexpr double RadToDeg = 180.0 / Pi;
constexpr double RadToNm = 10800.0 / Pi; // one minute of arc per nautical mile
constexpr double MinSinD = 1e-6;         // about 0.0034 NM from the station or its antipode
constexpr double MinCosPhi1 = 1e-3;

} // namespace

// sin and cos of the whole degrees -720..720, within u |value| + 0.01 u of the true values:
// those of 0..89 degrees from the extended computation, the rest by exact turns of a quarter.
// Made on first use, so that a program without a station never pays for it.
struct WholeDegrees {
    static constexpr int Reach = 720;
    double sin[2 * Reach + 1], cos[2 * Reach + 1];
    WholeDegrees() {
        const extended::Number pi = extended::pi();
        double s90[90], c90[90];
        for (int m = 0; m < 90; ++m) {
            extended::Number s, c;
            extended::sinCos(extended::Number(static_cast<double>(m)) * pi / 180.0, s, c);
            s90[m] = static_cast<double>(s);
            c90[m] = static_cast<double>(c);
        }
        for (int k = -Reach; k <= Reach; ++k) {
            const int r = (k % 360 + 360) % 360, m = r % 90;
            const double sm = s90[m], cm = c90[m];
            const double sinR[] = {sm, cm, -sm, -cm}, cosR[] = {cm, -sm, -cm, sm};
            sin[k + Reach] = sinR[r / 90];
            cos[k + Reach] = cosR[r / 90];
        }
    }
};

namespace {

const WholeDegrees& wholeDegrees() {
    static const WholeDegrees table;
    return table;
}

// The nearest whole degree k from the table, turned by the rest b = deg - k (exact: k lies
// within a factor of two of deg, or is 0) through short series in beta = b pi / 180, |beta| <=
// pi / 360. The series' first omitted terms, beta^7 / 7! and beta^8 / 8!, are below 0.01 u;
// beta errs by <= 2 u |beta| <= 0.02 u; the table values by 1.01 u; cos beta (about 1) rounds
// by <= u, sin beta by 0.01 u, the two products and the sum by <= u, u and 0.01 u: 4.1 u in all.
void turnDegrees(const WholeDegrees& table, double deg, double& s, double& c) {
    // Adding and taking away 1.5 * 2^52 rounds to a whole number, when doubles are computed as
    // doubles (not in x87 registers, FLT_EVAL_METHOD 0).
    static_assert(FLT_EVAL_METHOD == 0);
    constexpr double Round = 0x1.8p52;
    const double k = (deg + Round) - Round;
    const double beta = (deg - k) * DegToRad;
    const double b2 = beta * beta;
    const double sinB = beta + beta * b2 * (-1.0 / 6.0 + b2 * (1.0 / 120.0));
    const double cosB = 1.0 + b2 * (-0.5 + b2 * (1.0 / 24.0 + b2 * (-1.0 / 720.0)));
    const auto i = static_cast<int>(k) + WholeDegrees::Reach;
    const double sinK = table.sin[i], cosK = table.cos[i];
    s = sinK * cosB + cosK * sinB;
    c = cosK * cosB - sinK * sinB;
}

} // namespace

void sinCosDegrees(double deg, double& s, double& c) {
    turnDegrees(wholeDegrees(), deg, s, c);
}

HomeEstimate::HomeEstimate(double lat, double lon) : m_lon1(lon) {
    if (!(std::fabs(lat) <= 90.0) || !(std::fabs(lon) <= 360.0)) {
        return;
    }
    m_degrees = &wholeDegrees();
    turnDegrees(*m_degrees, lat, m_sinPhi1, m_cosPhi1);
    m_usable = m_cosPhi1 >= MinCosPhi1;
}

bool HomeEstimate::estimate(double lat2, double lon2, DistCourseEstimate& out) const {
    EstimateParts parts;
    if (!prepare(lat2, lon2, parts)) {
        return false;
    }
    finish(parts, out);
    return true;
}

bool HomeEstimate::prepare(double lat2, double lon2, EstimateParts& p) const {
    if (!m_usable || !(std::fabs(lat2) <= 90.0) || !(std::fabs(lon2) <= 360.0)) {
        return false;
    }
    double sinPhi2, cosPhi2, sinDl, cosDl;
    turnDegrees(*m_degrees, lat2, sinPhi2, cosPhi2);
    turnDegrees(*m_degrees, lon2 - m_lon1, sinDl, cosDl);
    p.y = sinDl * cosPhi2;
    const double t = cosPhi2 * cosDl;
    p.x = m_cosPhi1 * sinPhi2 - m_sinPhi1 * t;
    p.z = m_sinPhi1 * sinPhi2 + m_cosPhi1 * t;
    p.sd = std::sqrt(p.x * p.x + p.y * p.y);
    if (!(p.sd >= MinSinD)) {
        return false;
    }
    p.s = p.sd - 128.0 * Ud;
    p.courseOwn = 128.0 * Ud / p.s + 16.0 * Ud;
    p.sigma = std::fabs(p.y) / p.sd - p.courseOwn - 256.0 * Ud / p.s;
    p.cx = (100.0 * Ud + 64.0 * Ul / p.s) / (p.s * (m_cosPhi1 - 8.0 * Ud)) + 2.0 * Ud;
    return p.sigma >= 1e-9 && p.sigma * p.sigma >= 4.0 * p.cx && p.sigma * p.s >= 64.0 * Ud;
}

namespace {

// Radians of the course bound, before its conversion to degrees.
double courseBound(const EstimateParts& p) {
    return p.courseOwn + (2.0 * p.cx + 4.0 * Ul) / p.sigma + 40.0 * Ud * (1.0 + 1.0 / p.s);
}

double distanceBound(const EstimateParts& p, double distance) {
    return RadToNm * (512.0 * Ud + 64.0 * Ul / p.s) + 4.0 * Ud * distance;
}

// sin and cos of every half degree (2 h - 1) / 2 degrees, h = 0..361: the edges of the cells.
struct HalfDegrees {
    double sin[362], cos[362];
    HalfDegrees() {
        for (int h = 0; h < 362; ++h) {
            const long double a =
                (2.0L * h - 1.0L) * 3.141592653589793238462643383279502884L / 360.0L;
            sin[h] = static_cast<double>(std::sin(a));
            cos[h] = static_cast<double>(std::cos(a));
        }
    }
};
const HalfDegrees Edges;

// Arc tangent of 0 <= a <= 1 within about 1e-5 (Abramowitz and Stegun 4.4.49): only to pick
// the cell to check.
double roughAtan(double a) {
    const double a2 = a * a;
    return a *
           (0.9998660 + a2 * (-0.3302995 + a2 * (0.1801410 + a2 * (-0.0851330 + a2 * 0.0208351))));
}

} // namespace

void HomeEstimate::finish(const EstimateParts& p, DistCourseEstimate& out) const {
    out.distance = std::atan2(p.sd, p.z) * RadToNm;
    out.distanceError = distanceBound(p, out.distance);
    const double c = std::atan2(p.y, p.x) * RadToDeg;
    out.course = c < 0.0 ? c + 360.0 : c;
    out.courseError = RadToDeg * courseBound(p) + 2880.0 * Ud;
}

void HomeEstimate::distanceBounds(const EstimateParts& p, double& atLeast, double& atMost) const {
    const double q = p.sd / p.z;
    if (p.z > 0.0 && q <= 1.0) {
        const double q2 = q * q;
        const double cubic = q * q2 / 3.0;
        const double low = (q - cubic - 16.0 * Ud * q) * RadToNm;
        const double high = (q - cubic + q * q2 * q2 / 5.0 + 16.0 * Ud * q) * RadToNm;
        atLeast = low - 16.0 * Ud * low - distanceBound(p, 0.0);
        atMost = high + 16.0 * Ud * high + distanceBound(p, 0.0);
    } else { // beyond 45 degrees: the estimate's own distance and bound
        const double d = std::atan2(p.sd, p.z) * RadToNm;
        atLeast = d - distanceBound(p, d);
        atMost = d + distanceBound(p, d);
    }
}

bool HomeEstimate::cell(const EstimateParts& p, int& bearing) const {
    // The rough course, in degrees, from its octant.
    const double ax = std::fabs(p.x), ay = std::fabs(p.y);
    double c = ay <= ax ? roughAtan(ay / ax) : Pi / 2 - roughAtan(ax / ay);
    c = p.x < 0.0 ? Pi - c : c;
    c = p.y < 0.0 ? 2 * Pi - c : c;
    const int k = static_cast<int>(c * RadToDeg + 0.5); // 0..360
    if (k < 0 || k > 360) {
        return false;
    }
    const double margin = (courseBound(p) + (2880.0 / RadToDeg + 64.0) * Ud) * p.sd;
    const double fromLow = p.y * Edges.cos[k] - p.x * Edges.sin[k];
    const double toHigh = p.x * Edges.sin[k + 1] - p.y * Edges.cos[k + 1];
    if (!(fromLow > margin && toHigh > margin)) {
        return false;
    }
    bearing = k == 360 ? 0 : k;
    return true;
}

} // namespace rizuzez
