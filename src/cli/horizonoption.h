// The --horizon FILE option (theoretical range) shared by render, compare, export and info.
// SPDX-License-Identifier: MIT
#pragma once

#include "cli/options.h"
#include "maps/horizon.h"

#include <optional>
#include <vector>

namespace rizuzez::cli {

struct HorizonInput {
    Horizon horizon;
    double homeLat = 0.0, homeLon = 0.0; // the station the rings are projected from
};

// nullopt without --horizon. The station is --lat/--lon when given, else the file's site;
// a UsageError when neither is there, a RuntimeFailure (one line) for a damaged file.
std::optional<HorizonInput> loadHorizonOption(const Options& opt);

// The ring for the band selector (0..3, 4 all bands) in the plot's polar frame.
std::vector<PolarPoint> projectedRingFor(const HorizonInput& input, int selector);

} // namespace rizuzez::cli
