// Clearing, clean-up and furthest-contact rebuild of the coverage table.
// SPDX-License-Identifier: MIT
#include "coverage/plotdata.h"

#include <cstdio>

namespace rizuzez {

std::string formatContactNumber(const char* pattern, double value, char decimalSeparator,
                                bool pointBack) {
    char buf[400]; // "%f" of the largest double is some 310 characters
    std::snprintf(buf, sizeof buf, pattern, value);
    std::string s(buf);
    // For example, "%6.2f" of 1.5 prints "  1.50", which trims to "1.50"; output that is all
    // blanks becomes empty.
    const auto first = s.find_first_not_of(' ');
    s = first == std::string::npos ? std::string() : s.substr(first);
    for (char& c : s) {
        if (c == '.') {
            c = decimalSeparator;
        }
    }
    // With ',' as separator, "1,50" turns back into "1.50"; with pointBack false it stays "1,50".
    if (pointBack) {
        if (const auto pos = s.find(','); pos != std::string::npos) {
            s[pos] = '.';
        }
    }
    return s;
}

void clearCoverage(Coverage& coverage) {
    for (auto& band : coverage.table) {
        for (auto& cell : band) {
            cell.distance = 0.0;
        }
    }
    coverage.furthest = FurthestContact{};
    coverage.texts.modeSId.clear();
}

std::int32_t clearBeyondRange(PlotTable& table, double filterRange, double homeLat,
                              double homeLon) {
    std::int32_t count = 0;
    for (auto& band : table) {
        for (auto& cell : band) {
            // A cell exactly at filterRange is kept; NaN compares false and is kept too.
            if (cell.distance > filterRange) {
                cell = PlotCell{0.0, homeLat, homeLon};
                ++count;
            }
        }
    }
    return count;
}

void recomputeFurthest(const PlotTable& table, FurthestContact& record, double homeLat,
                       double homeLon) {
    // The running maximum starts at 0, so only cells with a positive distance can be chosen.
    record.distance = 0.0;
    const PlotCell* chosen = nullptr;
    int chosenBearing = 0;
    for (const auto& band : table) {
        for (int i = 0; i < BearingCount; ++i) {
            // On a tie the earlier cell wins: 50 at band 0 bearing 10 beats 50 at band 2 bearing
            // 5, giving track 10.
            if (band[i].distance > record.distance) {
                record.distance = band[i].distance;
                chosen = &band[i];
                chosenBearing = i;
            }
        }
    }
    if (chosen == nullptr) {
        record.lat = homeLat;
        record.lon = homeLon;
        record.track = 0.0;
    } else {
        record.lat = chosen->lat;
        record.lon = chosen->lon;
        record.track = chosenBearing;
    }
    // The table holds no altitude, so a rebuilt contact has none.
    record.altitude = 0.0;
}

} // namespace rizuzez
