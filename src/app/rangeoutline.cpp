// SPDX-License-Identifier: MIT
// The service's tar1090 outline file.
#include "app/rangeoutline.h"

#include "coverage/plotfiles.h"
#include "maps/mapexport.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace rizuzez {

std::string writeRangeOutline(const std::string& folder, const PlotTable& table, double homeLat,
                              double homeLon) {
    const std::string path = dataPath(folder, RangeOutlineFileName);
    // errno is cleared first so that a failure which sets no errno gets no stale strerror text
    // appended.
    errno = 0;
    if (writeFileAtomically(path, tar1090MultiRange(table, homeLat, homeLon, {0, 1, 2, 3}))) {
        return "";
    }
    return "cannot write " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
}

std::string RangeOutlineSchedule::tick(const PlotTable& table, double homeLat, double homeLon) {
    // m_ticksLeft starts at 0, so the first tick writes. After a write it counts down from 59 and
    // writes again when it reaches 0, which gives one write every 60 ticks.
    if (m_ticksLeft-- > 0) {
        return "";
    }
    m_ticksLeft = RangeOutlineIntervalSeconds - 1;
    const std::string error = writeRangeOutline(m_folder, table, homeLat, homeLon);
    // Reports a change on the first write and whenever the outcome flips between success and
    // failure. A failure that repeats, even with a new reason, returns an empty string.
    const bool changed = !error.empty() != m_failing || !m_written;
    m_failing = !error.empty();
    m_written = true;
    if (!changed) {
        return "";
    }
    return m_failing ? "tar1090 outline: " + error
                     : "tar1090 outline: writing " + dataPath(m_folder, RangeOutlineFileName) +
                           " every " + std::to_string(RangeOutlineIntervalSeconds) + " s";
}

} // namespace rizuzez
