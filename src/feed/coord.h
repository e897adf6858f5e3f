// Conversion of coordinate and altitude texts to numbers, whatever the locale.
// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string_view>

namespace rizuzez {

// Plain decimal text (blanks around it, optional sign, digits with one decimal mark, optional
// exponent) to a number. Every "." counts as the locale's decimal separator, so "52.5" is read
// on every desktop and "52,5" too where the separator is ",". Anything else (hex, inf, nan,
// thousands separators, out-of-range values) gives InvalidValue.
double parseDecimal(std::string_view text, char decimalSeparator = '.');

enum class CoordinateAxis { Latitude, Longitude };

// A station's latitude or longitude typed in decimal degrees, read as parseDecimal reads it;
// nullopt when it is not a number or lies beyond 90 (latitude) or 180 (longitude) either way.
std::optional<double> parseCoordinate(std::string_view text, CoordinateAxis axis,
                                      char decimalSeparator = '.');

} // namespace rizuzez
