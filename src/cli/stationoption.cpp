// SPDX-License-Identifier: MIT
// Station position of the export and replay commands.
#include "cli/stationoption.h"

#include "app/config.h"
#include "coverage/stationfit.h"
#include "feed/coord.h"
#include "geodesy/trigo.h"

#include <cmath>
#include <cstdio>

namespace rizuzez::cli {
namespace {

double checked(const std::string& text, double limit, const char* what, const std::string& from) {
    const double v = parseDecimal(text, '.');
    if (v == InvalidValue || !std::isfinite(v) || std::abs(v) > limit) {
        char range[32];
        std::snprintf(range, sizeof range, "(-%.0f to %.0f)", limit, limit);
        throw UsageError("the station " + std::string(what) + " '" + text + "' from " + from +
                         " is not a " + what + " in decimal degrees " + range);
    }
    return v;
}

} // namespace

StationPosition stationPosition(const Options& opt, const std::string& settingsDir) {
    if (opt.has("lat") != opt.has("lon")) {
        throw UsageError("--lat and --lon go together");
    }
    Settings s;
    std::string from;
    if (opt.has("lat")) {
        s.latitude = *opt.value("lat");
        s.longitude = *opt.value("lon");
        from = "--lat/--lon";
    } else {
        s = readSettings(configPath(settingsDir)).settings;
        from = configPath(settingsDir);
        if (applyHomeFallback(s, homeFallbackPath(settingsDir))) {
            from = homeFallbackPath(settingsDir);
        }
        if (s.latitude.empty() || s.longitude.empty()) {
            throw UsageError("no station position: give --lat and --lon, or set latitude and "
                             "longitude in [homestation] of " +
                             configPath(settingsDir) + " or " + homeFallbackPath(settingsDir));
        }
    }
    StationPosition p;
    p.lat = checked(s.latitude, 90.0, "latitude", from);
    p.lon = checked(s.longitude, 180.0, "longitude", from);
    p.from = from;
    return p;
}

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
