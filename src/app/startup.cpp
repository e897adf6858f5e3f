// Start-up and closing sequences.
// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <cstdio>
#include <exception>
#include <memory>

namespace rizuzez {

// The range is formatted with "%3.0f", which rounds away the fraction and pads to three
// characters. So count 12 and range 300.4 give "12 values exceeding 300 NM range. Clean up?", and
// a range of 45 gives " 45".
std::string cleanUpMessage(std::int32_t count, double filterRange) {
    char range[400];
    std::snprintf(range, sizeof range, "%3.0f", filterRange);
    return std::to_string(count) + " values exceeding " + range + " NM range. Clean up?";
}

// Builds the data folders from the executable's folder and the optional user base folder, then
// runs the same sequence as runStartupIn.
StartupResult runStartup(Station& station, const StartupInputs& inputs,
                         StartupQuestions& questions) {
    return runStartupIn(station, setUpDataDir(inputs.exeDir, inputs.userDataDir), questions);
}

StartupResult runStartupIn(Station& station, const DataFolders& folders,
                           StartupQuestions& questions) {
    StartupResult r;
    r.folders = folders;
    // Must come first: blacklistFile(), configPath() and the plot file routines all build their
    // paths from station.dataDir.
    station.dataDir = r.folders.dataDir;

    r.blacklistFile = ensureBlacklistFile(station.blacklistFile());
    // On a failed load the decoder keeps whatever blacklist it already had, and blacklistError
    // carries the reason. The file state from ensureBlacklistFile is reported separately from
    // whether loading succeeded.
    if (std::optional<std::string> text =
            loadBlacklist(station.blacklistFile(), &r.blacklistError)) {
        station.decoder.blacklist = std::move(*text);
        r.blacklistLoaded = true;
    }

    const SettingsRead read = readSettings(configPath(station.dataDir));
    r.config = read.file;
    r.settings = read.settings;
    r.configProblem = read.problem;
    std::string fallbackProblem;
    r.homeFromFallback =
        applyHomeFallback(r.settings, homeFallbackPath(station.dataDir), &fallbackProblem);
    // The settings file's own problem takes precedence. The fallback's problem is reported only
    // when the settings file had none, so the operator still sees a single line.
    if (r.configProblem.empty()) {
        r.configProblem = std::move(fallbackProblem);
    }

    r.reload = station.loadPlotFiles("", questions);

    // Must be set before the clean-up count below, which reads decoder.filterRange.
    station.decoder.filterRange = filterRangeFromIndex(r.settings.filterIndex);

    // Counted on a copy so that No leaves the table as it is. The station position is
    // still 0, 0 here: START sets it.
    auto cleaned = std::make_unique<PlotTable>(station.coverage.table);
    r.exceeding = clearBeyondRange(*cleaned, station.decoder.filterRange, station.decoder.homeLat(),
                                   station.decoder.homeLon());
    // With nothing beyond the range no question is asked, and bringToFront runs only once, at the
    // end.
    if (r.exceeding > 0) {
        questions.bringToFront();
        if (questions.confirmCleanUp(r.exceeding,
                                     cleanUpMessage(r.exceeding, station.decoder.filterRange))) {
            // Yes replaces the live table with the cleared copy. The furthest record is then
            // rebuilt from that table so it matches what remains.
            station.coverage.table = *cleaned;
            recomputeFurthest(station.coverage.table, station.coverage.furthest,
                              station.decoder.homeLat(), station.decoder.homeLon());
            r.cleanedUp = true;
        }
    }
    questions.bringToFront();
    return r;
}

// A throw from writeSettings becomes a failed ConfigWriteResult carrying its message. The plot
// files are therefore saved even when the configuration could not be written.
ShutdownResult runShutdown(Station& station, const Settings& settings) {
    ShutdownResult r;
    try {
        r.config = writeSettings(configPath(station.dataDir), settings);
    } catch (const std::exception& e) {
        r.config = {false, e.what()};
    }
    r.plotFiles = station.savePlotFiles("");
    return r;
}

} // namespace rizuzez
