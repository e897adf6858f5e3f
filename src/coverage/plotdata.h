// The coverage table (furthest position per altitude band and bearing) and the furthest contact.
// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace rizuzez {

inline constexpr int BandCount = 4;
inline constexpr int BearingCount = 360;

// One cell of the table. The in-memory image is the .dat file format: three little-endian
// IEEE 754 doubles, no padding.
struct PlotCell {
    double distance; // nautical miles; 0 = nothing recorded in this cell
    double lat;      // decimal degrees, north positive
    double lon;      // decimal degrees, east positive
};
static_assert(sizeof(PlotCell) == 24);
static_assert(offsetof(PlotCell, distance) == 0 && offsetof(PlotCell, lat) == 8 &&
              offsetof(PlotCell, lon) == 16);

// Band-major: the cell of band b, bearing i starts at byte b * 8640 + i * 24.
using PlotTable = std::array<std::array<PlotCell, BearingCount>, BandCount>;
static_assert(sizeof(PlotTable) == 34560);
inline constexpr std::size_t PlotTableBytes = sizeof(PlotTable);

// The furthest contact; its image is the .max file format.
struct FurthestContact {
    double distance; // nautical miles
    double track;    // degrees: exact course from the decoder, whole bearing after a rebuild
    double lat;
    double lon;
    double altitude; // feet, never above 39,999; 0 after a rebuild
};
static_assert(sizeof(FurthestContact) == 40);
static_assert(offsetof(FurthestContact, track) == 8 && offsetof(FurthestContact, lat) == 16 &&
              offsetof(FurthestContact, lon) == 24 && offsetof(FurthestContact, altitude) == 32);
inline constexpr std::size_t FurthestContactBytes = sizeof(FurthestContact);

static_assert(std::endian::native == std::endian::little,
              "plot files are the little-endian memory image of the records");

// The texts of the furthest-contact boxes (latitude, longitude, altitude, distance,
// track, Mode-S ID), as the window shows them.
struct ContactTexts {
    std::string modeSId, lat, lon, altitude, distance, track;
    bool operator==(const ContactTexts&) const = default;
};

// A number for a furthest-contact box: printf pattern (C numeric locale), blanks trimmed, the
// decimal point shown as the locale's separator, then (pointBack) its first "," turned into
// ".", so the boxes read "." on every desktop.
std::string formatContactNumber(const char* pattern, double value, char decimalSeparator,
                                bool pointBack = true);

// The coverage data of one station: the table, the furthest contact and its texts.
struct Coverage {
    PlotTable table{};
    FurthestContact furthest{};
    ContactTexts texts;
};

// Every cell's distance and the whole furthest contact to 0, the Mode-S ID emptied. Cell positions
// and the other contact texts keep their values.
void clearCoverage(Coverage& coverage);

// Clears (distance 0, position = home) every cell strictly beyond filterRange; returns the count.
std::int32_t clearBeyondRange(PlotTable& table, double filterRange, double homeLat, double homeLon);

// Rebuilds the furthest contact from the table: the first greatest cell in band-major order,
// track its bearing index, altitude 0; home position when the table is empty.
void recomputeFurthest(const PlotTable& table, FurthestContact& record, double homeLat,
                       double homeLon);

} // namespace rizuzez
