// SPDX-License-Identifier: MIT
// tar1090's range outline file kept up to date by the headless service.
#pragma once

#include "coverage/plotdata.h"

#include <string>

namespace rizuzez {

// The file tar1090 reads when its config.js sets multiOutline = true.
inline constexpr const char* RangeOutlineFileName = "multiOutline.json";
// How often the service rewrites it, in seconds: tar1090 reads it every 15 s, and the
// coverage grows slowly; a minute spares the flash of small boards.
inline constexpr int RangeOutlineIntervalSeconds = 60;

// Writes folder/multiOutline.json (a ring per band with data) through a temporary file and a
// rename, so a reader never sees half a file. Empty on success, else the reason.
std::string writeRangeOutline(const std::string& folder, const PlotTable& table, double homeLat,
                              double homeLon);

// The service's schedule for the file: written at the first tick, then every interval; a line
// for the log only when the outcome changes, so a folder that stays unwritable is said once.
class RangeOutlineSchedule {
public:
    explicit RangeOutlineSchedule(std::string folder) : m_folder(std::move(folder)) {}
    // Called once a second. Returns a line for the log, or an empty string.
    std::string tick(const PlotTable& table, double homeLat, double homeLon);

private:
    std::string m_folder;
    int m_ticksLeft = 0;
    bool m_failing = false;
    bool m_written = false;
};

} // namespace rizuzez
