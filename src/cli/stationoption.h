// SPDX-License-Identifier: MIT
// The station position of a command: from --lat/--lon or the data folder's settings, checked
// against the plot it is used with.
#pragma once

#include "cli/options.h"
#include "coverage/plotdata.h"

#include <string>

namespace rizuzez::cli {

struct StationPosition {
    double lat = 0.0, lon = 0.0;
    std::string from; // where it came from, for messages: "--lat/--lon" or a settings file
};

// --lat and --lon when given (both or neither), else [homestation] of rizuzez.ini in
// settingsDir, then of basestation.ini there, as the window reads them. UsageError when there
// is none, or when it is not a latitude within -90..90 and a longitude within -180..180.
StationPosition stationPosition(const Options& opt, const std::string& settingsDir);

// UsageError when the cells of the plot were not recorded from this station (their stored
// distances disagree with the distances of their positions from it); plotName names the plot
// in the message.
void requireStationFits(const PlotTable& table, const StationPosition& station,
                        const std::string& plotName);

} // namespace rizuzez::cli
