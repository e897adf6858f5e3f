// Conversion of coordinate and altitude texts to numbers, whatever the locale.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace rizuzez {

// Plain decimal text (blanks around it, optional sign, digits with one decimal mark, optional
// exponent) to a number. Every "." counts as the locale's decimal separator, so "52.5" is read
// on every desktop and "52,5" too where the separator is ",". Anything else (hex, inf, nan,
// thousands separators, out-of-range values) gives InvalidValue.
double parseDecimal(std::string_view text, char decimalSeparator = '.');

inline constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// parseDecimal's own fast path, for text without blanks around it: sign, digits, one mark, no
// exponent ("-12.34567"). When the digits read as a whole number up to 2^53 (at most 19 of
// them), both it and the power of ten are exact doubles and their quotient is correctly
// rounded: the very double the general path gives. false leaves the text to parseDecimal.
inline bool parsePlainDecimal(std::string_view text, char decimalSeparator, double& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += p < end && (*p == '-' || *p == '+');
    std::uint64_t mantissa = 0; // wraps beyond 19 digits, which are refused anyway
    const char* digitsStart = p;
    while (p < end && static_cast<unsigned char>(*p - '0') <= 9) {
        mantissa = mantissa * 10 + static_cast<unsigned char>(*p++ - '0');
    }
    long digits = p - digitsStart, fraction = 0;
    if (p < end && (*p == '.' || *p == decimalSeparator)) {
        digitsStart = ++p;
        while (p < end && static_cast<unsigned char>(*p - '0') <= 9) {
            mantissa = mantissa * 10 + static_cast<unsigned char>(*p++ - '0');
        }
        fraction = p - digitsStart;
        digits += fraction;
    }
    if (p != end || digits == 0 || digits > 19 || mantissa > (std::uint64_t{1} << 53)) {
        return false;
    }
    // A whole number (an altitude) needs no division, whose latency every line would wait on.
    const double v = fraction == 0 ? static_cast<double>(mantissa)
                                   : static_cast<double>(mantissa) / PowersOfTen[fraction];
    value = negative ? -v : v;
    return true;
}

enum class CoordinateAxis { Latitude, Longitude };

// A station's latitude or longitude typed in decimal degrees, read as parseDecimal reads it;
// nullopt when it is not a number or lies beyond 90 (latitude) or 180 (longitude) either way.
std::optional<double> parseCoordinate(std::string_view text, CoordinateAxis axis,
                                      char decimalSeparator = '.');

} // namespace rizuzez
