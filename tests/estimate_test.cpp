// The plain-double estimate against the extended computation: its error bound holds everywhere.
// SPDX-License-Identifier: MIT
#include "feed/bearing.h"
#include "geodesy/estimate.h"
#include "geodesy/extended.h"
#include "geodesy/trigo.h"

#include "support/destination.h"
#include "support/samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <random>
#include <vector>

using namespace rizuzez;

namespace {

// A station (lat1, lon1) and a target (lat2, lon2), both in degrees; families that aim by course
// and distance leave the target at zero until destination fills it in.
struct Points {
    double lat1, lon1, lat2, lon2;
};

using Rng = std::mt19937_64;

// A new distribution is built on each call, so only the engine carries state and the draws depend
// on the seed alone; values fall in [lo, hi).
double uniform(Rng& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// 10^uniform(lo, hi): magnitudes spread evenly over many decades.
double decades(Rng& rng, double lo, double hi) {
    return std::pow(10.0, uniform(rng, lo, hi));
}

double sign(Rng& rng) {
    // The lowest bit of one raw engine output picks +1 or -1 with equal odds.
    return (rng() & 1) ? 1.0 : -1.0;
}

// A station anywhere the estimate takes one (|lat| <= 89.9).
Points anyStation(Rng& rng) {
    // The target fields start at zero; every caller overwrites them.
    return {uniform(rng, -89.9, 89.9), uniform(rng, -180.0, 180.0), 0.0, 0.0};
}

// The station's point aimed at a course (degrees) and angular distance (radians).
Points destination(Points p, long double course, long double dist) {
    // The course in degrees and the angular distance in radians are handed on as long double; only
    // the target fields of the copy change, and the station stays as drawn.
    const rizuzez::testing::LatLon to = rizuzez::testing::destination(p.lat1, p.lon1, course, dist);
    p.lat2 = to.lat;
    p.lon2 = to.lon;
    return p;
}

// A named sampler: the name labels the test instance and seeds its generator, and draw yields one
// station and target pair per call.
struct Family {
    const char* name;
    std::function<Points(Rng&)> draw;
};

// Where the estimate, the exact computation or both are at their weakest.
const Family Families[] = {
    {"whole_globe",
     [](Rng& rng) {
         Points p = anyStation(rng);
         // Taking the arc sine of a uniform sine spreads targets evenly by area over the sphere
         // instead of crowding them at the poles.
         p.lat2 = std::asin(uniform(rng, -1.0, 1.0)) * 180.0 / M_PI;
         p.lon2 = uniform(rng, -180.0, 180.0);
         return p;
     }},
    {"station_range",
     [](Rng& rng) {
         // The angular distances run from 1e-4 to 0.1 radians, spread evenly over those three
         // decades.
         return destination(anyStation(rng), uniform(rng, 0.0, 360.0), decades(rng, -4.0, -1.0));
     }},
    {"near_the_station",
     [](Rng& rng) {
         return destination(anyStation(rng), uniform(rng, 0.0, 360.0), decades(rng, -8.0, -4.0));
     }},
    {"near_the_antipode",
     [](Rng& rng) {
         // Distances short of pi by 1e-8 to 1e-2 radians put the target just off the station's
         // antipode, where the course turns quickly with position.
         return destination(anyStation(rng), uniform(rng, 0.0, 360.0),
                            M_PI - decades(rng, -8.0, -2.0));
     }},
    {"near_half_degrees",
     [](Rng& rng) {
         // The course lies 1e-13 to 1e-6 degrees to either side of a half degree, for example
         // 137.5 plus 1e-9, right on the rounding edge between two bearing cells.
         const long double half = std::floor(uniform(rng, 0.0, 360.0)) + 0.5L;
         return destination(anyStation(rng), half + sign(rng) * decades(rng, -13.0, -6.0),
                            decades(rng, -4.0, 0.0));
     }},
    {"nearly_due_north_or_south",
     [](Rng& rng) {
         // The course falls short of 180 or 360 by 1e-10 to 1e-3 degrees, so it runs almost along
         // a meridian; distances reach 10^0.5, about 3.16 radians, which carries some targets past
         // the antipode.
         const long double axis = (rng() & 1) ? 180.0L : 360.0L;
         return destination(anyStation(rng), axis - decades(rng, -10.0, -3.0),
                            decades(rng, -4.0, 0.5));
     }},
    {"poles",
     [](Rng& rng) {
         // The station latitude is plus or minus 89.94 less 1e-9 to 1 degree, so it lies between
         // 88.94 and just under 89.94, partly above the 89.9 that anyStation keeps to.
         Points p{sign(rng) * (89.94 - decades(rng, -9.0, 0.0)), uniform(rng, -180.0, 180.0), 0.0,
                  uniform(rng, -180.0, 180.0)};
         // The target sits 1e-12 to 10 degrees from a pole, but in one draw of four (rng() & 3 is
         // zero) the factor is zero and the target lands exactly on the pole.
         p.lat2 = sign(rng) * (90.0 - decades(rng, -12.0, 1.0) * ((rng() & 3) != 0));
         return p;
     }},
    {"antimeridian_and_beyond",
     [](Rng& rng) {
         const double side = sign(rng);
         // The station lies within a degree of the antimeridian on one side and the target within
         // a degree on the other side.
         Points p{uniform(rng, -80.0, 80.0), side * uniform(rng, 179.0, 180.0), 0.0, 0.0};
         p.lat2 = p.lat1 + uniform(rng, -3.0, 3.0);
         // The floor of uniform(-1, 2) is -1, 0 or 1, so the target longitude is shifted by -360,
         // 0 or 360 and can reach 540 in magnitude.
         p.lon2 = -side * uniform(rng, 179.0, 180.0) + 360.0 * std::floor(uniform(rng, -1.0, 2.0));
         return p;
     }},
    {"equator_and_prime_meridian",
     [](Rng& rng) {
         // Each coordinate is a signed magnitude from 1e-12 to 1 degree (up to about 3.16 for the
         // target), which packs both points around the crossing of the equator and the prime
         // meridian.
         return Points{decades(rng, -12.0, 0.0) * sign(rng), decades(rng, -12.0, 0.0) * sign(rng),
                       decades(rng, -12.0, 0.5) * sign(rng), decades(rng, -12.0, 0.5) * sign(rng)};
     }},
};

class EstimateBound : public ::testing::TestWithParam<Family> {};

// For every estimate given, the exact computation is valid and within the stated errors and
// the distance bounds, and where the cell is settled without arc tangents, the exact course
// rounds to that cell. The worst ratio of error to bound is printed: the
// margin the derivation leaves.
TEST_P(EstimateBound, HoldsOverRandomAndAdversarialPoints) {
    const Family& f = GetParam();
    // The seed adds the hash of the family name to a constant, so each family draws its own
    // sequence, which repeats from run to run with the same standard library.
    Rng rng(0x5eed0000 + std::hash<std::string>{}(f.name));
    const int draws = rizuzez::testing::samplesToRun(300000);
    int given = 0, failures = 0, cells = 0;
    double worstDistance = 0.0, worstCourse = 0.0;
    for (int i = 0; i < draws; ++i) {
        const Points p = f.draw(rng);
        DistCourseEstimate e;
        // Points the estimate declines are skipped, because the bounds are only claimed for
        // estimates it gives.
        if (!HomeEstimate(p.lat1, p.lon1).estimate(p.lat2, p.lon2, e)) {
            continue;
        }
        ++given;
        const DistCourse exact = HomeTrig(p.lat1, p.lon1).distCourseTo(p.lat2, p.lon2);
        const bool valid = exact.distance != InvalidValue && exact.course != InvalidValue;
        // Error divided by the stated error: a ratio of 1 or less is within bound; a NaN ratio
        // fails the negated comparisons below and so counts as a failure.
        const double rd = std::fabs(exact.distance - e.distance) / e.distanceError;
        const double rc = std::fabs(exact.course - e.course) / e.courseError;
        if (!valid || !(rd <= 1.0) || !(rc <= 1.0)) {
            // Every failure is counted, but only the first three are printed in full.
            if (++failures <= 3) {
                ADD_FAILURE() << std::setprecision(17) << "station " << p.lat1 << " " << p.lon1
                              << " target " << p.lat2 << " " << p.lon2 << ": exact "
                              << exact.distance << " " << exact.course << ", estimate "
                              << e.distance << " +- " << e.distanceError << ", " << e.course
                              << " +- " << e.courseError;
            }
            continue;
        }
        worstDistance = std::fmax(worstDistance, rd);
        worstCourse = std::fmax(worstCourse, rc);

        // Running prepare and then finish must reproduce estimate bit for bit, so the bounds and
        // the cell checked next come from the same parts.
        const HomeEstimate home(p.lat1, p.lon1);
        EstimateParts parts;
        ASSERT_TRUE(home.prepare(p.lat2, p.lon2, parts));
        DistCourseEstimate again;
        home.finish(parts, again);
        ASSERT_EQ(std::memcmp(&again, &e, sizeof e), 0);
        double atLeast = 0.0, atMost = 0.0;
        // distanceBounds gives an interval from the same parts, and the exact distance must lie
        // inside it.
        home.distanceBounds(parts, atLeast, atMost);
        if (!(atLeast <= exact.distance && exact.distance <= atMost) && ++failures <= 3) {
            ADD_FAILURE() << std::setprecision(17) << "station " << p.lat1 << " " << p.lon1
                          << " target " << p.lat2 << " " << p.lon2 << ": exact " << exact.distance
                          << " not within " << atLeast << " to " << atMost;
        }
        // When cell reports a settled bearing, it must equal bearingCell of the exact course;
        // cells counts how often that happens.
        if (int bearing = -1; home.cell(parts, bearing)) {
            ++cells;
            if (bearing != bearingCell(exact.course) && ++failures <= 3) {
                ADD_FAILURE() << std::setprecision(17) << "station " << p.lat1 << " " << p.lon1
                              << " target " << p.lat2 << " " << p.lon2 << ": exact course "
                              << exact.course << ", cell " << bearing;
            }
        }
    }
    EXPECT_EQ(failures, 0);
    std::printf("%s: %d of %d estimated, %d cells settled; worst error / bound: distance %.3g, "
                "course %.3g\n",
                f.name, given, draws, cells, worstDistance, worstCourse);
}

INSTANTIATE_TEST_SUITE_P(Geodesy, EstimateBound, ::testing::ValuesIn(Families),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(EstimateBound, DeclinesWhereTheExactComputationFails) {
    const Points cases[] = {
        {52.0, 5.0, 52.0, 5.0},         // the station itself
        {52.0, 5.0, -52.0, -175.0},     // its antipode
        {52.0, 5.0, 53.0, 5.0},         // due north
        {52.0, 5.0, 51.0, 5.0},         // due south
        {90.0, 3.0, 80.0, 10.0},        // station at the pole
        {52.0, 5.0, std::nan(""), 5.0}, // not a number
        {52.0, 5.0, 53.0, HUGE_VAL},    // infinite
        {52.0, 5.0, 1e6, 5.0},          // beyond the globe
        {std::nan(""), 5.0, 53.0, 6.0}, // station not a number
        {52.0, 5.0, 90.0, 7.0},         // the pole itself is due north
    };
    for (const Points& p : cases) {
        DistCourseEstimate e;
        EXPECT_FALSE(HomeEstimate(p.lat1, p.lon1).estimate(p.lat2, p.lon2, e))
            << p.lat1 << " " << p.lon1 << " " << p.lat2 << " " << p.lon2;
    }
    DistCourseEstimate e;
    // A default-constructed HomeEstimate must decline as well.
    EXPECT_FALSE(HomeEstimate().estimate(53.0, 6.0, e));
}

} // namespace

// sinCosDegrees against the extended sine and cosine (themselves within 0.03 u here): random
// angles over the whole range, and those at and around the half degrees where the table's
// whole degree changes and the series reach furthest.
TEST(SinCosDegrees, WithinItsBoundEverywhere) {
    using extended::Number;
    const Number pi = extended::pi();
    // U is 2^-53, the unit roundoff of double, and errors are measured in multiples of it.
    constexpr double U = 0x1p-53;
    Rng rng(0x5eed51c0);
    std::vector<double> angles = {0.0, -0.0, 720.0, -720.0, 0.5, -0.5, 719.5, -719.5, 90.0, 1e-300};
    for (int k = -720; k < 720; ++k) {
        // For k from -720 to 719 this adds each half degree and its two neighbouring doubles, 4320
        // angles in all.
        for (double near : {k + 0.5, std::nextafter(k + 0.5, 1e9), std::nextafter(k + 0.5, -1e9)}) {
            angles.push_back(near);
        }
    }
    const int draws = rizuzez::testing::samplesToRun(200000);
    for (int i = 0; i < draws; ++i) {
        angles.push_back(uniform(rng, -720.0, 720.0));
        angles.push_back(sign(rng) * decades(rng, -12.0, 0.0));
    }
    double worst = 0.0;
    for (const double deg : angles) {
        double s = 0.0, c = 0.0;
        sinCosDegrees(deg, s, c);
        Number es, ec;
        // The reference converts degrees to radians in extended precision, so the double rounding
        // of deg * pi / 180 does not enter it.
        extended::sinCos(Number(deg) * pi / 180.0, es, ec);
        const double err = std::fmax(std::fabs(static_cast<double>(Number(s) - es)),
                                     std::fabs(static_cast<double>(Number(c) - ec)));
        // The allowance is the 4.1 u bound of sinCosDegrees plus 0.03 u for the reference's own
        // error.
        ASSERT_LE(err, (4.1 + 0.03) * U) << std::setprecision(17) << deg;
        worst = std::fmax(worst, err / U);
    }
    std::printf("%zu angles: worst error %.3g u (bound 4.1 u)\n", angles.size(), worst);
}
