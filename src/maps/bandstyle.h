// SPDX-License-Identifier: MIT
// Colours and captions of the altitude bands on maps and web pages.
#pragma once

#include "coverage/plotdata.h"

#include <array>

namespace rizuzez {

// Bands 0-3 then the "all" layer. Bands 0-3 follow the viridis sequence from low to high,
// which colour-blind readers can tell apart and which stays ordered in grey; the "all"
// layer is an orange outside that sequence.
inline constexpr std::array<const char*, BandCount + 1> BandColours = {
    "#440154", "#31688E", "#35B779", "#FDE725", "#E8590C"};

inline constexpr std::array<const char*, BandCount + 1> BandCaptions = {
    "below 10,000 ft", "10,000-19,999 ft", "20,000-29,999 ft", "30,000 ft and above", "all bands"};

} // namespace rizuzez
