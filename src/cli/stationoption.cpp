// SPDX-License-Identifier: MIT
// Station position of the commands: checked coordinates from the options or the settings.
#include "cli/stationoption.h"

#include "app/config.h"
#include "coverage/stationfit.h"
#include "feed/coord.h"
#include "geodesy/trigo.h"

#include <cstdio>

namespace rizuzez::cli {

// Settings files use ',' as the mark, which also reads '.', while options take '.' only; on
// failure the message gives the allowed range, printed without decimals from MaxLatitude or
// MaxLongitude.
double checkedCoordinate(const std::string& text, CoordinateAxis axis, const std::string& from,
                         PositionSource source) {
    const char mark = source == PositionSource::SettingsFile ? ',' : '.'; // "," reads "." too
    if (const std::optional<double> v = parseCoordinate(text, axis, mark)) {
        return *v;
    }
    const bool latitude = axis == CoordinateAxis::Latitude;
    const char* what = latitude ? "latitude" : "longitude";
    char range[32];
    std::snprintf(range, sizeof range, "(-%.0f to %.0f)", latitude ? MaxLatitude : MaxLongitude,
                  latitude ? MaxLatitude : MaxLongitude);
    throw UsageError("the station " + std::string(what) + " '" + text + "' from " + from +
                     " is not a " + what + " in decimal degrees " + range);
}

StationPosition checkedStationPosition(const std::string& latText, const std::string& lonText,
                                       const std::string& from, PositionSource source) {
    StationPosition p;
    // Latitude is checked first, so when both texts are bad only the latitude is reported.
    p.lat = checkedCoordinate(latText, CoordinateAxis::Latitude, from, source);
    p.lon = checkedCoordinate(lonText, CoordinateAxis::Longitude, from, source);
    p.from = from;
    return p;
}

void throwNoStationPosition(const std::string& settingsDir) {
    throw UsageError("no station position: give --lat and --lon, or set latitude and "
                     "longitude in [homestation] of " +
                     configPath(settingsDir) + " or " + homeFallbackPath(settingsDir));
}

std::optional<StationPosition> givenStationPosition(const Options& opt,
                                                    const std::string& settingsDir) {
    // One of the two without the other is an error, not a fallback to the settings.
    if (opt.has("lat") != opt.has("lon")) {
        throw UsageError("--lat and --lon go together");
    }
    if (opt.has("lat")) {
        return checkedStationPosition(*opt.value("lat"), *opt.value("lon"), "--lat/--lon",
                                      PositionSource::Options);
    }
    // A settings file that cannot be read or holds a bad value stops the command with its problem
    // text.
    SettingsRead read = readSettings(configPath(settingsDir));
    if (!read.problem.empty()) {
        throw UsageError(read.problem);
    }
    Settings& s = read.settings;
    std::string from = configPath(settingsDir);
    std::string fallbackProblem;
    // When the fallback file supplied the values, messages name it instead of the main settings
    // file; its problem is checked even then.
    if (applyHomeFallback(s, homeFallbackPath(settingsDir), &fallbackProblem)) {
        from = homeFallbackPath(settingsDir);
    }
    if (!fallbackProblem.empty()) {
        throw UsageError(fallbackProblem);
    }
    // No latitude means no position at all, and a longitude alone is then ignored; a latitude
    // without a longitude is an error.
    if (s.latitude.empty()) {
        return std::nullopt;
    }
    if (s.longitude.empty()) {
        throwNoStationPosition(settingsDir);
    }
    return checkedStationPosition(s.latitude, s.longitude, from, PositionSource::SettingsFile);
}

// For commands that cannot go on without a position, unlike serveCommand, which falls back to a
// default.
StationPosition stationPosition(const Options& opt, const std::string& settingsDir) {
    std::optional<StationPosition> p = givenStationPosition(opt, settingsDir);
    if (!p) {
        throwNoStationPosition(settingsDir);
    }
    return *p;
}

// Returns quietly when stationMisfit finds no disagreeing cell; otherwise the first misfit it
// reports goes into the message, the bearing zero-padded so 7 prints as "007".
void requireStationFits(const PlotTable& table, const StationPosition& station,
                        const std::string& plotName) {
    const auto misfit = stationMisfit(table, station.lat, station.lon);
    if (!misfit) {
        return;
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "the station %.5f, %.5f (%s) did not record %s: its cell at bearing %03d in "
                  "band %d lies %.1f NM from it, but was recorded %.1f NM from its station",
                  station.lat, station.lon, station.from.c_str(), plotName.c_str(), misfit->bearing,
                  misfit->band, misfit->seenNm, misfit->storedNm);
    throw UsageError(text);
}

} // namespace rizuzez::cli
