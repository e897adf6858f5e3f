// "merge": the union of several plot sets, written as one.
// SPDX-License-Identifier: MIT
#include "coverage/merge.h"
#include "base/clock.h"
#include "cli/options.h"
#include "cli/plotinput.h"
#include "coverage/plotfiles.h"
#include "coverage/setcatalog.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace rizuzez::cli {
namespace {

// Merges several plot sets into one. Each positional input is resolved to a set, the first is
// loaded as the base, and each further input is folded into it by mergeCoverage. The result is
// saved under the folder and base name that outputSet derives from -o. The output folder is locked
// as a data folder before anything is loaded. Bad options or unresolvable inputs throw UsageError
// (status 2), while load and save failures are reported here with status 1.
constexpr const char* Help =
    "usage: rizuzez-cli merge [--data-dir DIR] -o OUT IN...\n"
    "\n"
    "Writes the union of the plots IN as one plot set: each cell the furthest of its inputs,\n"
    "the furthest contact the furthest of all; on equal distances the earlier input wins.\n"
    "IN is a data folder (its rizuzez1 plot), a plot file (FILE.dat, .max or .hex: its set)\n"
    "or a set of the data folder by name (2011-05-06, 2011-05-06.13-00).\n"
    "OUT is a folder (written as its rizuzez1 plot) or a set's path (OUT.dat, .max, .hex).\n";

// An existing folder gets the rizuzez1 set. Otherwise a .dat, .max or .hex extension is stripped:
// 'out/a.max' gives folder 'out' and name 'a', a bare 'a.dat' gives folder '.', and any other
// extension stays in the name.
PlotSetRef outputSet(const std::string& out) {
    std::error_code ec;
    std::filesystem::path p(out);
    if (std::filesystem::is_directory(p, ec)) {
        return {out, "rizuzez1"};
    }
    const std::string ext = p.extension().string();
    if (ext == ".dat" || ext == ".max" || ext == ".hex") {
        p.replace_extension();
    }
    const std::string dir = p.parent_path().string();
    // A path ending in a separator, such as 'out/' that is not an existing folder, has an empty
    // file name and cannot name a set.
    if (p.filename().empty()) {
        throw UsageError("-o: no file name in '" + out + "'");
    }
    return {dir.empty() ? "." : dir, p.filename().string()};
}

} // namespace

int mergeCommand(const std::vector<std::string>& args) {
    const Options opt(args, {"data-dir", "o"}, {"help"});
    if (opt.has("help")) {
        std::fputs(Help, stdout);
        return 0;
    }
    const std::optional<std::string> out = opt.value("o");
    if (!out || out->empty()) {
        throw UsageError("-o OUT is required");
    }
    if (opt.positional().empty()) {
        throw UsageError("no input plot");
    }
    const std::string dataDir = opt.value("data-dir").value_or(defaultDataDir());
    const PlotSetRef target = outputSet(*out);
    std::vector<PlotSetRef> inputs;
    for (const std::string& name : opt.positional()) {
        try {
            inputs.push_back(resolvePlotSet(name, dataDir));
        } catch (const PlotSetError& e) {
            throw UsageError(e.what());
        }
    }
    // The output's folder is written like a data folder: its saves are tidied and finished.
    const DataDirLock lock = lockDataFolder(target.dir, "merge");
    try {
        // The first input is the base: where every input is empty, its cells keep their
        // positions as a replay would.
        Coverage merged = loadPlotSet(inputs.front());
        for (std::size_t i = 1; i < inputs.size(); ++i) {
            mergeCoverage(merged, loadPlotSet(inputs[i]));
        }
        const SaveResult saved =
            savePlotSet(merged, target.dir, target.baseName, SystemClock().now());
        // failed lists what was not written; when no error text came back, its first entry makes
        // the message.
        if (!saved.failed.empty()) {
            throw RuntimeFailure(saved.error.empty() ? "could not write " + saved.failed.front()
                                                     : saved.error);
        }
        std::printf("Merged %zu plots into %s (furthest contact %.1f NM)\n", inputs.size(),
                    target.display().c_str(), merged.furthest.distance);
    } catch (const PlotSetError& e) {
        std::fprintf(stderr, "rizuzez-cli merge: %s\n", e.what());
        return 1;
    } catch (const RuntimeFailure& e) {
        std::fprintf(stderr, "rizuzez-cli merge: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace rizuzez::cli
