// "compare": what changed between two plots, per band and per 45-degree sector.
// SPDX-License-Identifier: MIT
#include "maps/compare.h"
#include "cli/horizonoption.h"
#include "cli/options.h"
#include "cli/pictures.h"
#include "cli/plotinput.h"
#include "cli/stationoption.h"
#include "coverage/setcatalog.h"
#include "display/comparisonplot.h"
#include "display/radarplot.h"
#include "maps/bandstyle.h"

#include <cstdio>
#include <utility>

namespace rizuzez::cli {
namespace {

// Printed verbatim for --help.
constexpr const char* Help =
    "usage: rizuzez-cli compare [--data-dir DIR] [--band 0|1|2|3|all] [--json]\n"
    "                           [--render FILE.png] [--range NM] [--size PIXELS]\n"
    "                           [--geojson FILE --lat LAT --lon LON] [--horizon FILE] A B\n"
    "\n"
    "Compares plot B with plot A (say, after and before a new antenna). A and B are data\n"
    "folders (their rizuzez1 plot), plot files (FILE.dat) or sets of the data folder by name\n"
    "(2011-05-06, 2011-05-06.13-00). Per altitude band and per 45-degree sector: bearings with\n"
    "data in A and in B, gained (only in B) and lost (only in A), the median and mean change\n"
    "of distance over the bearings both have, the outline areas and the furthest of each.\n"
    "Areas are in km2 on the sphere where one nautical mile is one minute of arc, the outline\n"
    "running through whole bearings as the radar plot draws it.\n"
    "\n"
    "  --band B        one band (0..3) or all bands together; default: every band and all\n"
    "  --json          the figures as one JSON object\n"
    "  --render FILE   both outlines on one radar plot, gains blue, losses red, with legend\n"
    "  --range NM      the picture's range, 60..360 (default 240); --size its side (360)\n"
    "  --geojson FILE  both outlines and the gain and loss areas (needs the station: --lat,\n"
    "                  --lon, decimal degrees)\n"
    "  --horizon FILE  the theoretical range (upintheair.json rings): drawn on the picture and\n"
    "                  the fraction of it each plot reaches; station from --lat/--lon or the "
    "file\n";

std::string signedNm(const std::optional<double>& v) {
    if (!v) {
        return "-";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.1f", *v);
    return buf;
}

// A negative bearing marks a plot with no furthest contact. Otherwise the bearing is padded to
// three digits: 7.5 at bearing 5 gives "7.5 NM at 005".
std::string furthest(const Furthest& f) {
    if (f.bearing < 0) {
        return "none";
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f NM at %03d", f.dist, f.bearing);
    return buf;
}

// Prints one band's report in four parts: the whole-band counts and changes, the areas with the B
// minus A difference, the theoretical-range line when a horizon was loaded, and a table with one
// row per sector.
void printBand(const Comparison& c, int band, const std::optional<HorizonInput>& horizon,
               const PlotTable& a, const PlotTable& b) {
    const ChangeFigures& w = c.bands[band].whole;
    // The temporary from std::to_string lives until the end of the full printf expression, so its
    // c_str() stays valid for the call.
    std::printf("Band %s (%s): A %d bearings, B %d; gained %d, lost %d; over %d common: median "
                "%s NM, mean %s NM\n",
                band == AllBands ? "all" : std::to_string(band).c_str(), BandCaptions[band],
                w.bearingsA, w.bearingsB, w.gained, w.lost, w.common,
                signedNm(w.medianChange).c_str(), signedNm(w.meanChange).c_str());
    std::printf("  area A %.0f km2, B %.0f km2 (%+.0f km2); furthest A %s, B %s\n", w.areaA,
                w.areaB, w.areaB - w.areaA, furthest(w.furthestA).c_str(),
                furthest(w.furthestB).c_str());
    // Stays default-initialised unless a horizon was given.
    BearingRanges theory{};
    const BearingRanges ra = bandRanges(a, band), rb = bandRanges(b, band);
    if (horizon) {
        theory = ringRanges(projectedRingFor(*horizon, band));
        const auto fa = reachFraction(ra, theory), fb = reachFraction(rb, theory);
        // The reach line appears only when both fractions exist; if either plot lacks one, the
        // line is left out for both.
        if (fa && fb) {
            std::printf("  theoretical range reached: A %.0f%%, B %.0f%%\n", *fa * 100.0,
                        *fb * 100.0);
        }
    }
    std::printf("  sector    A    B  gained  lost   median     mean  area change km2\n");
    for (int s = 0; s < SectorCount; ++s) {
        const ChangeFigures& f = c.bands[band].sectors[s];
        // The last column is the sector's area of B minus that of A, so a positive value means B
        // covers more there.
        std::printf("  %-4s    %3d  %3d  %6d  %4d  %7s  %7s  %+15.0f\n", sectorName(s), f.bearingsA,
                    f.bearingsB, f.gained, f.lost, signedNm(f.medianChange).c_str(),
                    signedNm(f.meanChange).c_str(), f.areaB - f.areaA);
    }
}

void renderPicture(const std::string& path, const PlotTable& a, const PlotTable& b, int band,
                   int range, int size, const std::optional<HorizonInput>& horizon,
                   const std::string& nameA, const std::string& nameB) {
    // Without a horizon the ring is empty, and a null pointer rather than the ring is passed to
    // the drawing.
    const std::vector<PolarPoint> ring =
        horizon ? projectedRingFor(*horizon, band) : std::vector<PolarPoint>{};
    // The canvas is size wide and size plus the legend height tall. Drawing is first recorded as
    // operations, which are then rasterised to PNG and written out.
    RasterDrawing picture{size, size + CompareLegendHeight, {}, {}, 1};
    CanvasRecorder canvas;
    picture.labels =
        drawComparisonPlot(canvas, bandRanges(a, band), bandRanges(b, band), range, size,
                           horizon ? &ring : nullptr, horizonColour(band), nameA, nameB);
    picture.ops = std::move(canvas.ops);
    writeOutput(path, rasterPng(picture));
}

} // namespace

// Returns 0 on success and for --help, and 1 when loading or a runtime step fails. Malformed
// arguments are thrown as UsageError to the caller instead.
int compareCommand(const std::vector<std::string>& args) {
    const Options opt(
        args, {"data-dir", "band", "render", "range", "size", "geojson", "lat", "lon", "horizon"},
        {"json", "help"});
    if (opt.has("help")) {
        std::fputs(Help, stdout);
        return 0;
    }
    if (opt.positional().size() != 2) {
        throw UsageError("two plots to compare are needed (A B)");
    }
    // Parsed even without --band. Its value always goes to --render and --geojson, but it picks
    // the printed bands only when --band is given.
    const int band = parseBand(opt);
    // Range defaults to 240 within PlotRangeMin..PlotRangeMax; size defaults to 360 within
    // 90..4000.
    const int range = opt.has("range") ? parseWholeNumber(*opt.value("range"), "range",
                                                          PlotRangeMin, PlotRangeMax)
                                       : 240;
    const int size = opt.has("size") ? parseWholeNumber(*opt.value("size"), "size", 90, 4000) : 360;
    std::optional<StationPosition> home;
    // The position is required and checked here, before any work, only for --geojson. This
    // guarantees home is set wherever the GeoJSON output dereferences it.
    if (opt.has("geojson")) {
        if (!(opt.has("lat") && opt.has("lon"))) {
            throw UsageError("--geojson needs the station position (--lat and --lon)");
        }
        home = checkedStationPosition(*opt.value("lat"), *opt.value("lon"), "--lat/--lon",
                                      PositionSource::Options);
    }
    const std::string dataDir = opt.value("data-dir").value_or(defaultDataDir());
    PlotSetRef refs[2];
    // A name that cannot be resolved counts as a usage error here. A PlotSetError raised while
    // loading is instead reported further down with exit code 1.
    for (int i = 0; i < 2; ++i) {
        try {
            refs[i] = resolvePlotSet(opt.positional()[i], dataDir);
        } catch (const PlotSetError& e) {
            throw UsageError(e.what());
        }
    }
    try {
        if (opt.has("render")) {
            picturePainter(); // a missing picture module stops the command before any output
        }
        const std::optional<HorizonInput> horizon = loadHorizonOption(opt);
        const PlotTable a = loadPlotSet(refs[0]).table;
        const PlotTable b = loadPlotSet(refs[1]).table;
        const std::string nameA = refs[0].display(), nameB = refs[1].display();
        const Comparison c = compareCoverage(a, b);
        std::vector<int> bands;
        // Without --band, each band 0..3 and then AllBands is reported.
        if (opt.has("band")) {
            bands.push_back(band);
        } else {
            bands = {0, 1, 2, 3, AllBands};
        }
        if (opt.has("json")) {
            std::fputs(comparisonJson(c, bands, nameA, nameB).c_str(), stdout);
        } else {
            std::printf("A: %s\nB: %s\n", nameA.c_str(), nameB.c_str());
            for (int bd : bands) {
                printBand(c, bd, horizon, a, b);
            }
        }
        // The picture and GeoJSON files are written only after the text or JSON report has been
        // printed.
        if (const auto path = opt.value("render")) {
            renderPicture(*path, a, b, band, range, size, horizon, nameA, nameB);
        }
        if (const auto path = opt.value("geojson")) {
            writeOutput(*path, comparisonGeoJson(a, b, band, home->lat, home->lon, nameA, nameB));
        }
    } catch (const PlotSetError& e) {
        std::fprintf(stderr, "rizuzez-cli compare: %s\n", e.what());
        return 1;
    } catch (const RuntimeFailure& e) {
        std::fprintf(stderr, "rizuzez-cli compare: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace rizuzez::cli
