// Plot and band options shared by the export and render commands.
// SPDX-License-Identifier: MIT
#include "cli/plotinput.h"

#include "coverage/plotfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rizuzez::cli {

// Finds the plot file from --plot or the data folder, loads it, reads --band, and writes output to
// a file or standard output. readPlotTable's status becomes an exception: missing or unreadable is
// a UsageError carrying the system's reason, and short or damaged is a RuntimeFailure.
std::string plotOptionPath(const Options& opt) {
    return opt.value("plot").value_or(
        dataPath(opt.value("data-dir").value_or(defaultDataDir()), "rizuzez1.dat"));
}

PlotTable loadPlotOption(const Options& opt) {
    const std::string path = plotOptionPath(opt);
    PlotTable table{};
    switch (readPlotTable(path, table)) {
    case PlotFileStatus::Ok:
        return table;
    case PlotFileStatus::Missing:
    case PlotFileStatus::Unreadable:
        throw UsageError("cannot read the plot file " + path + ": " + readFailureReason(path));
    case PlotFileStatus::Short:
        throw RuntimeFailure("the plot file " + path + " is damaged (too short)");
    case PlotFileStatus::Damaged:
        break;
    }
    throw RuntimeFailure("the plot file " + path +
                         " is damaged (NaN, infinite or negative values)");
}

int parseBand(const Options& opt) {
    const std::string band = opt.value("band").value_or("all");
    if (band == "all") {
        return BandCount;
    }
    // Only a single digit below BandCount is a band, so '2' gives 2, while '02' or ' 2' is
    // refused.
    if (band.size() == 1 && band[0] >= '0' && band[0] < '0' + BandCount) {
        return band[0] - '0';
    }
    throw UsageError("--band: expected 0, 1, 2, 3 or all, got '" + band + "'");
}

void writeOutput(const std::string& path, const std::string& bytes) {
    if (path == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0) {
            throw RuntimeFailure(std::string("cannot write to standard output: ") +
                                 std::strerror(errno));
        }
        return;
    }
    // errno is cleared first, so a failure that sets no errno gives a message without a reason
    // rather than a stale one.
    errno = 0;
    if (!writeFileAtomically(path, bytes)) {
        const int e = errno;
        throw RuntimeFailure("cannot write " + path +
                             (e != 0 ? std::string(": ") + std::strerror(e) : std::string()));
    }
}

} // namespace rizuzez::cli
