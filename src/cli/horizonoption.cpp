// --horizon: reading the rings and choosing the station they are seen from.
// SPDX-License-Identifier: MIT
#include "cli/horizonoption.h"

#include "cli/plotinput.h"
#include "cli/stationoption.h"

namespace rizuzez::cli {

std::optional<HorizonInput> loadHorizonOption(const Options& opt) {
    // Without --horizon nothing is read.
    const std::optional<std::string> path = opt.value("horizon");
    if (!path) {
        return std::nullopt;
    }
    HorizonInput in;
    try {
        in.horizon = loadHorizonFile(*path);
    } catch (const HorizonError& e) {
        // Rewrapped with the option's subject in front, so the caller can print it as one line.
        throw RuntimeFailure(std::string("theoretical range ") + e.what());
    }
    // Both coordinates are needed for the options to decide the station; if only one is given, the
    // file's site is used.
    if (opt.has("lat") && opt.has("lon")) {
        const StationPosition home = checkedStationPosition(*opt.value("lat"), *opt.value("lon"),
                                                            "--lat/--lon", PositionSource::Options);
        in.homeLat = home.lat;
        in.homeLon = home.lon;
    } else if (in.horizon.site) {
        in.homeLat = in.horizon.site->lat;
        in.homeLon = in.horizon.site->lon;
    } else {
        throw UsageError("--horizon: " + *path +
                         " names no site; give the station with --lat and --lon");
    }
    return in;
}

std::vector<PolarPoint> projectedRingFor(const HorizonInput& input, int selector) {
    // A negative ring means the horizon has no ring for this selector, and the result is an empty
    // projection.
    const int ring = ringForBand(input.horizon, selector);
    if (ring < 0) {
        return {};
    }
    return projectRing(input.horizon.rings[ring], input.homeLat, input.homeLon);
}

} // namespace rizuzez::cli
