// SPDX-License-Identifier: MIT
// The station position of a command: from --lat/--lon or the data folder's settings, checked
// against the plot it is used with.
#pragma once

#include "cli/options.h"
#include "coverage/plotdata.h"
#include "feed/coord.h"

#include <optional>
#include <string>

namespace rizuzez::cli {

struct StationPosition {
    double lat = 0.0, lon = 0.0;
    std::string from; // where it came from, for messages: "--lat/--lon" or a settings file
};

// Where a position is typed: an option takes "." as decimal mark; a settings file also the
// "," the window writes on desktops whose mark it is.
enum class PositionSource { Options, SettingsFile };

// The two texts as a station position: UsageError naming `from` when either is not a number
// of decimal degrees, or lies beyond -90..90 (latitude) or -180..180 (longitude).
StationPosition checkedStationPosition(const std::string& latText, const std::string& lonText,
                                       const std::string& from, PositionSource source);

// One coordinate of --lat/--lon alone, checked the same way.
double checkedCoordinate(const std::string& text, CoordinateAxis axis, const std::string& from,
                         PositionSource source);

// UsageError for a missing position, naming the settings files of settingsDir.
[[noreturn]] void throwNoStationPosition(const std::string& settingsDir);

// --lat and --lon when given (both or neither), else [homestation] of rizuzez.ini in
// settingsDir, then of basestation.ini there, as the window reads them; nullopt when neither
// file has a latitude. UsageError when a position is given only in part, or is not one, and
// when a settings file read cannot be read or holds a bad value (SettingsRead::problem).
std::optional<StationPosition> givenStationPosition(const Options& opt,
                                                    const std::string& settingsDir);
// givenStationPosition, and UsageError when there is none.
StationPosition stationPosition(const Options& opt, const std::string& settingsDir);

// UsageError when the cells of the plot were not recorded from this station (their stored
// distances disagree with the distances of their positions from it); plotName names the plot
// in the message.
void requireStationFits(const PlotTable& table, const StationPosition& station,
                        const std::string& plotName);

} // namespace rizuzez::cli
