// The plot and band options shared by the export and render commands.
// SPDX-License-Identifier: MIT
#pragma once

#include "cli/options.h"
#include "coverage/plotdata.h"

#include <string>

namespace rizuzez::cli {

// --plot FILE.dat, else rizuzez1.dat in --data-dir (default: the data folder beside the tool).
// A missing or unreadable file is a UsageError, a damaged one a RuntimeFailure.
PlotTable loadPlotOption(const Options& opt);

// --band: "0".."3" for one band, "all" (or absent) for 4, the all-bands selector.
int parseBand(const Options& opt);

// The plot file that loadPlotOption reads.
std::string plotOptionPath(const Options& opt);

// Writes bytes to path through a temporary file, or to standard output when path is "-";
// RuntimeFailure when it cannot.
void writeOutput(const std::string& path, const std::string& bytes);

} // namespace rizuzez::cli
