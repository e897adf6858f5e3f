// "info": a readable summary of a plot file triple.
// SPDX-License-Identifier: MIT
#include "cli/horizonoption.h"
#include "cli/options.h"
#include "cli/plotinput.h"
#include "coverage/plotfiles.h"
#include "coverage/plotset.h"
#include "coverage/summary.h"
#include "maps/bandstyle.h"
#include "maps/compare.h"

#include <cstdio>
#include <filesystem>

namespace rizuzez::cli {
namespace {

constexpr const char* Help =
    "usage: rizuzez-cli info [--data-dir DIR] [--horizon FILE [--lat LAT --lon LON]] [FILE.dat]\n"
    "\n"
    "Summarises a plot: filled bearings and furthest distance per altitude band, the furthest\n"
    "contact (from the .max and .hex beside the .dat), whether the three files are one save (as\n"
    "the record BASE.set of the last save says) and whether they are damaged or mixed. A save\n"
    "of the plot that was interrupted after its commit point is completed first.\n"
    "Without FILE.dat, the default plot rizuzez1.dat of the data folder.\n"
    "With --horizon (the theoretical range, upintheair.json rings), the share of it the plot\n"
    "reaches per band and per 45-degree sector: the sum of the distances reached over the\n"
    "sum of the ring's, on the bearings the ring covers.\n";

// Maps a file's read status to the word printed for it; a value outside the enum prints "?".
const char* statusText(PlotFileStatus s) {
    switch (s) {
    case PlotFileStatus::Ok:
        return "ok";
    case PlotFileStatus::Missing:
        return "missing";
    case PlotFileStatus::Unreadable:
        return "unreadable";
    case PlotFileStatus::Short:
        return "damaged (too short)";
    case PlotFileStatus::Damaged:
        return "damaged (NaN, infinite or negative values)";
    }
    return "?";
}

// Per band: the ring used, the share of it reached overall and in each sector.
void printReach(const PlotTable& table, const HorizonInput& horizon) {
    for (int b = 0; b < BandCount; ++b) {
        // The ring index is used only for the altitude shown; the shares compare the projected
        // ring's bearing ranges with the band's.
        const int ring = ringForBand(horizon.horizon, b);
        const BearingRanges theory = ringRanges(projectedRingFor(horizon, b));
        const BearingRanges reached = bandRanges(table, b);
        // Rounds half up to a whole percent, so 0.637 gives 63.7 + 0.5 = 64.2, which is truncated
        // to "64%". A share that cannot be worked out prints "-".
        auto percent = [](const std::optional<double>& f) {
            return f ? std::to_string(static_cast<int>(*f * 100.0 + 0.5)) + "%" : std::string("-");
        };
        std::printf("Band %d of the theoretical range (ring at %.0f m): %s;", b,
                    horizon.horizon.rings[ring].altMetres,
                    percent(reachFraction(reached, theory)).c_str());
        for (int s = 0; s < SectorCount; ++s) {
            std::printf(" %s %s", sectorName(s),
                        percent(reachFraction(reached, theory, sectorFirstBearing(s), SectorWidth))
                            .c_str());
        }
        std::printf("\n");
    }
}

} // namespace

int infoCommand(const std::vector<std::string>& args) {
    const Options opt(args, {"data-dir", "horizon", "lat", "lon"}, {"help"});
    if (opt.has("help")) {
        printHelp(Help);
        return ExitOk;
    }
    // One positional argument at most; with none, the default plot of the data folder is used.
    if (opt.positional().size() > 1) {
        throw UsageError("one plot file at most");
    }
    const std::string datPath =
        opt.positional().empty()
            ? dataPath(opt.value("data-dir").value_or(defaultDataDir()), "rizuzez1.dat")
            : opt.positional().front();
    // The horizon is loaded before any file is opened or anything is printed. A damaged file ends
    // the command with status 1, and a UsageError goes on to the caller.
    std::optional<HorizonInput> horizon;
    try {
        horizon = loadHorizonOption(opt);
    } catch (const RuntimeFailure& e) {
        std::fprintf(stderr, "rizuzez-cli info: %s\n", e.what());
        return 1;
    }
    // The .max, .hex and .set names are built from this base. A path not ending in .dat is used as
    // the base unchanged.
    std::filesystem::path base(datPath);
    if (base.extension() == ".dat") {
        base.replace_extension();
    }
    // A save killed after its commit point is finished first, as a load would do, by the
    // folder's owner only: where the lock cannot be had the files are read as they are.
    const std::string folder = base.parent_path().empty() ? "." : base.parent_path().string();
    const DataDirLock lock = lockDataFolder(folder, "info");
    // Thanks to &&, the completion is attempted only when the lock is held.
    const bool completed = lock.held() && completeInterruptedSave(folder, base.filename().string());
    PlotTable table{};
    const PlotFileStatus datStatus = readPlotTable(datPath, table);
    // Only a .dat that cannot be opened at all stops the command; a short or damaged one is still
    // reported below.
    if (datStatus == PlotFileStatus::Missing || datStatus == PlotFileStatus::Unreadable) {
        throw UsageError("cannot read " + datPath + ": " + readFailureReason(datPath));
    }
    // The completion notice is printed only after the .dat has proved readable.
    if (completed) {
        std::printf("Completed an interrupted save of %s\n", base.string().c_str());
    }
    std::printf("Plot: %s: %s\n", datPath.c_str(), statusText(datStatus));
    // Figures per band are printed only for a sound .dat, and the horizon shares only for a sound
    // .dat with --horizon.
    if (datStatus == PlotFileStatus::Ok) {
        const CoverageSummary summary = summarize(table);
        for (int b = 0; b < BandCount; ++b) {
            const BandSummary& band = summary.bands[b];
            std::printf("Band %d (%s): %3d bearings filled, furthest %.1f NM at %03d\n", b,
                        BandCaptions[b], band.bearingsFilled, band.furthestNm,
                        band.furthestBearing);
        }
        if (horizon) {
            printReach(table, *horizon);
        }
    }
    const std::string maxPath = base.string() + ".max";
    FurthestContact record{};
    // The .max is read on its own; its status affects the output line and the damage verdict, but
    // it does not stop the command.
    const PlotFileStatus maxStatus = readMaxRecord(maxPath, record);
    std::string modeS;
    // The Mode S ID is shown only when the .hex reads as Ok; a sound .hex with an empty ID prints
    // "(no ID)".
    const bool haveHex = readModeSId(base.string() + ".hex", modeS) == PlotFileStatus::Ok;
    if (maxStatus == PlotFileStatus::Ok) {
        std::printf("Furthest contact: %s %.1f NM, track %.1f, %.4f %.4f, %.0f ft\n",
                    haveHex ? (modeS.empty() ? "(no ID)" : modeS.c_str()) : "(no .hex)",
                    record.distance, record.track, record.lat, record.lon, record.altitude);
    } else {
        std::printf("Furthest contact: %s: %s\n", maxPath.c_str(), statusText(maxStatus));
    }
    // The record of the last save ties the three files together: a file from another save
    // makes the set mixed, however sound each file is alone.
    const PlotSetCheck set = checkPlotSet(base.parent_path().string(), base.filename().string());
    switch (set.state) {
    case PlotSetState::Whole:
        std::printf("Set: one save, as %s.set records it\n", base.filename().string().c_str());
        break;
    case PlotSetState::Mixed: {
        std::string names;
        // The names of the files from another save are joined with ", ".
        for (const std::string& n : set.strangers) {
            names += (names.empty() ? "" : ", ") + n;
        }
        std::printf("Set: MIXED: %s not from the save %s.set records\n", names.c_str(),
                    base.filename().string().c_str());
        break;
    }
    case PlotSetState::Unrecorded:
        std::printf("Set: no record of its save (saved by an older version)\n");
        break;
    }
    // A missing .max and an unrecorded set do not count as damage; a .dat that is not Ok, a .max
    // that exists but is not Ok, or a mixed set all do, and each makes the exit status 1.
    const bool damaged =
        (datStatus != PlotFileStatus::Ok) ||
        (maxStatus != PlotFileStatus::Ok && maxStatus != PlotFileStatus::Missing) ||
        set.state == PlotSetState::Mixed;
    std::printf("Damaged: %s\n", damaged ? "yes" : "no");
    return damaged ? 1 : 0;
}

} // namespace rizuzez::cli
