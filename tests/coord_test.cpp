// Strict number reading for fields and typed coordinates.
// SPDX-License-Identifier: MIT
#include "feed/coord.h"
#include "geodesy/trigo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace rizuzez;

namespace {

struct Case {
    const char* name;
    const char* text;
    char sep;
    double expected;
};

// Both marks are accepted when the separator is ',', but only '.' is accepted when it is '.'.
// Blanks at either end are allowed. Hex, inf, nan, grouped thousands and a result that overflows
// are all refused.
const Case Cases[] = {
    {"plain", "52.5", '.', 52.5},
    {"blanks_around", "  -4.25 ", '.', -4.25},
    {"plus_sign", "+7", '.', 7.0},
    {"exponent", "1.5e3", '.', 1500.0},
    {"comma_locale_reads_point", "52.5", ',', 52.5},
    {"comma_locale_reads_comma", "52,5", ',', 52.5},
    {"point_locale_rejects_comma", "52,5", '.', InvalidValue},
    {"two_marks", "1.2.3", '.', InvalidValue},
    {"hex", "0x1A", '.', InvalidValue},
    {"inf", "inf", '.', InvalidValue},
    {"nan", "nan", '.', InvalidValue},
    {"thousands", "1,000.5", '.', InvalidValue},
    {"empty", "", '.', InvalidValue},
    {"sign_only", "-", '.', InvalidValue},
    {"dangling_exponent", "5e", '.', InvalidValue},
    {"overflow", "1e400", '.', InvalidValue},
    {"minus_999_reads_as_failure_value", "-999", '.', InvalidValue},
    {"leading_mark", ".5", '.', 0.5},
};

class Coord : public ::testing::TestWithParam<Case> {};

TEST_P(Coord, Reads) {
    const Case& c = GetParam();
    // Exact equality is enough here, since every expected number, such as 52.5, -4.25 or 0.5, is
    // exactly representable.
    EXPECT_EQ(parseDecimal(c.text, c.sep), c.expected);
}

INSTANTIATE_TEST_SUITE_P(ParseDecimal, Coord, ::testing::ValuesIn(Cases),
                         [](const auto& p) { return std::string(p.param.name); });

// A station's latitude and longitude: a number, and within 90 or 180 degrees either way.
TEST(Coordinate, TheLimitsOfEachAxis) {
    using enum CoordinateAxis;
    struct Row {
        const char* text;
        CoordinateAxis axis;
        char sep;
        std::optional<double> expected;
    };
    // Both bounds are inclusive, so ±90 and -180 pass, while going past by even 0.000001 fails. 91
    // is refused only on the latitude axis.
    const Row rows[] = {
        {"90", Latitude, '.', 90.0},
        {"-90", Latitude, '.', -90.0},
        {"90.000001", Latitude, '.', std::nullopt},
        {"-91", Latitude, '.', std::nullopt},
        {"91", Longitude, '.', 91.0},
        {"-180", Longitude, '.', -180.0},
        {"180.5", Longitude, '.', std::nullopt},
        {"51,5", Latitude, ',', 51.5},
        {"51,5", Latitude, '.', std::nullopt},
        {"north", Latitude, '.', std::nullopt},
        {"", Longitude, '.', std::nullopt},
        {"1e400", Longitude, '.', std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(parseCoordinate(r.text, r.axis, r.sep), r.expected) << r.text;
    }
    // These checks apply the same limits to numbers already read: the second argument is held to
    // 180, and a NaN latitude is refused.
    EXPECT_TRUE(onEarth(-90.0, 180.0));
    EXPECT_FALSE(onEarth(std::nan(""), 0.0));
    EXPECT_FALSE(onEarth(0.0, -180.5));
}

} // namespace
