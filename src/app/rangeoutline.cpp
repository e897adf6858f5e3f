// SPDX-License-Identifier: MIT
// The service's tar1090 outline file.
#include "app/rangeoutline.h"

#include "coverage/mapexport.h"
#include "coverage/plotfiles.h"

#include <cerrno>
#include <cstring>

namespace rizuzez {

std::string writeRangeOutline(const std::string& folder, const PlotTable& table, double homeLat,
                              double homeLon) {
    const std::string path = dataPath(folder, RangeOutlineFileName);
    errno = 0;
    if (writeFileAtomically(path, tar1090MultiRange(table, homeLat, homeLon, {0, 1, 2, 3}))) {
        return "";
    }
    return "cannot write " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
}

} // namespace rizuzez
