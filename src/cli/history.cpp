// "history": the dated and timed plot sets of a data folder, range over time.
// SPDX-License-Identifier: MIT
#include "cli/options.h"
#include "cli/pictures.h"
#include "cli/plotinput.h"
#include "coverage/setcatalog.h"

#include <cstdio>

namespace rizuzez::cli {
namespace {

// Printed by --help. The bands are indexed 0..3, and index 4 covers all bands.
constexpr const char* Help =
    "usage: rizuzez-cli history [--data-dir DIR] [--csv] [--chart FILE.png]\n"
    "\n"
    "Lists the dated (rizuzez1.yyyy-mm-dd) and timed (rizuzez1.yyyy-mm-dd.hh-nn) plot sets of\n"
    "the data folder in time order (on one day the dated set first) with the bearings filled\n"
    "and the furthest distance per altitude band.\n"
    "\n"
    "  --csv          the list as CSV\n"
    "  --chart FILE   the furthest distance per band over time as a line chart (PNG)\n"
    "  --width, --height  the chart's size in pixels (default 900 x 500)\n";

} // namespace

int historyCommand(const std::vector<std::string>& args) {
    // The first list names the options that take a value and the second the bare flags.
    const Options opt(args, {"data-dir", "chart", "width", "height"}, {"csv", "help"});
    if (opt.has("help")) {
        std::fputs(Help, stdout);
        return 0;
    }
    // The command takes no positional arguments.
    if (!opt.positional().empty()) {
        throw UsageError("unexpected argument '" + opt.positional().front() + "'");
    }
    // Both chart sizes are checked to 200..4000 pixels before anything is read or printed, so a
    // bad size fails as a usage error with no partial output.
    const int width =
        opt.has("width") ? parseWholeNumber(*opt.value("width"), "width", 200, 4000) : 900;
    const int height =
        opt.has("height") ? parseWholeNumber(*opt.value("height"), "height", 200, 4000) : 500;
    const std::string dataDir = opt.value("data-dir").value_or(defaultDataDir());
    if (opt.has("chart")) {
        picturePainter(); // a missing picture module stops the command before any output
    }
    // Read once and used for both the listing and the chart.
    const std::vector<HistoryRow> rows = readHistory(dataDir);
    if (opt.has("csv")) {
        std::fputs(historyCsv(rows).c_str(), stdout);
    } else if (rows.empty()) {
        std::printf("No dated or timed plot sets in %s\n", dataDir.c_str());
    } else {
        std::printf("%-17s %-30s %s\n", "set", "bearings 0/1/2/3/all", "furthest NM 0/1/2/3/all");
        for (const HistoryRow& r : rows) {
            // A set that cannot be read keeps its place in time order, with a note instead of
            // figures.
            if (!r.readable) {
                std::printf("%-17s unreadable or damaged\n", r.entry.label.c_str());
                continue;
            }
            const auto& f = r.figures.bands;
            // Five ints of at most 11 characters each, plus four slashes, make at most 59
            // characters, so 64 bytes is always enough.
            char bearings[64];
            std::snprintf(bearings, sizeof bearings, "%d/%d/%d/%d/%d", f[0].bearingsFilled,
                          f[1].bearingsFilled, f[2].bearingsFilled, f[3].bearingsFilled,
                          f[4].bearingsFilled);
            std::printf("%-17s %-30s %.1f/%.1f/%.1f/%.1f/%.1f\n", r.entry.label.c_str(), bearings,
                        f[0].furthestNm, f[1].furthestNm, f[2].furthestNm, f[3].furthestNm,
                        f[4].furthestNm);
        }
    }
    // The chart is written after the listing, so a failure while writing it still leaves the
    // listing printed but makes the exit status 1.
    if (const auto chart = opt.value("chart")) {
        try {
            writeOutput(*chart, historyChartPng(rows, width, height));
        } catch (const RuntimeFailure& e) {
            std::fprintf(stderr, "rizuzez-cli history: %s\n", e.what());
            return 1;
        }
    }
    return 0;
}

} // namespace rizuzez::cli
