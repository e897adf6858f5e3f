// "render": the window's radar plot as a PNG or SVG file.
// SPDX-License-Identifier: MIT
#include "cli/horizonoption.h"
#include "cli/options.h"
#include "cli/pictures.h"
#include "cli/plotinput.h"
#include "display/comparisonplot.h"
#include "display/radarplot.h"
#include "display/svgcanvas.h"

#include <cstdio>
#include <utility>

namespace rizuzez::cli {
namespace {

// Printed as it stands for --help. The --range limits it names are enforced through PlotRangeMin
// and PlotRangeMax, and the --scale limits through MaxScale, so the text and those constants must
// change together.
constexpr const char* Help =
    "usage: rizuzez-cli render [--data-dir DIR] [--plot FILE.dat] [--range NM]\n"
    "                          [--band 0|1|2|3|all] [--scale N] -o FILE.png|FILE.svg|-\n"
    "                          [--horizon FILE [--lat LAT --lon LON]]\n"
    "\n"
    "Draws the radar plot of a plot file (FILE.dat, default rizuzez1.dat in the data folder)\n"
    "exactly as the window shows it: 180 x 180 pixels, north up, range rings every 60 NM,\n"
    "to FILE.png, or to standard output with -o - (PNG). A name ending in .svg gets the same\n"
    "drawing as an SVG document (as the web page shows it), whose 180 x 180 units scale to any\n"
    "size; --scale is for PNG only.\n"
    "\n"
    "  --range NM  distance from the centre to the picture's edge, 60..360 (default 240)\n"
    "  --band B    one altitude band (0..3, drawn in lime) or all (default, yellow)\n"
    "  --scale N   each pixel as an N x N block, 1..16 (default 1)\n"
    "  --horizon FILE  the theoretical range (upintheair.json) of the band, dashed; seen from\n"
    "              --lat/--lon (decimal degrees) or the site named in the file\n";

// Used when --range is absent, so the picture's edge is 240 NM from the centre.
constexpr int DefaultRange = 240;
// The upper bound of --scale. At 16, a 180-pixel side, as the help gives it, becomes 2880 pixels.
constexpr int MaxScale = 16;

} // namespace

// Every option is checked before anything is loaded, so a usage mistake ends in UsageError with no
// file written. Success returns 0, and a RuntimeFailure during loading or drawing prints one line
// on stderr and returns 1.
int renderCommand(const std::vector<std::string>& args) {
    const Options opt(args,
                      {"data-dir", "plot", "range", "band", "scale", "o", "horizon", "lat", "lon"},
                      {"help"});
    if (opt.has("help")) {
        printHelp(Help);
        return ExitOk;
    }
    if (!opt.positional().empty()) {
        throw UsageError("unexpected argument '" + opt.positional().front() + "'");
    }
    const std::optional<std::string> output = opt.value("o");
    // An empty -o is refused like a missing one, since it names no file.
    if (!output || output->empty()) {
        throw UsageError("-o FILE.png (or -o - for standard output) is required");
    }
    const int range = opt.has("range") ? parseWholeNumber(*opt.value("range"), "range",
                                                          PlotRangeMin, PlotRangeMax)
                                       : DefaultRange;
    const int scale =
        opt.has("scale") ? parseWholeNumber(*opt.value("scale"), "scale", 1, MaxScale) : 1;
    const int selector = parseBand(opt);
    try {
        const std::optional<HorizonInput> horizon = loadHorizonOption(opt);
        const PlotTable table = loadPlotOption(opt);
        // The ring is projected once and serves both outputs. It stays empty when no --horizon was
        // given.
        const std::vector<PolarPoint> ring =
            horizon ? projectedRingFor(*horizon, selector) : std::vector<PolarPoint>{};
        // The choice rests only on a case-sensitive ".svg" suffix. Any other name, including "-",
        // gets a PNG, and --scale is ignored on the SVG path.
        if (output->ends_with(".svg")) {
            writeOutput(*output, radarPlotSvg(table, range, selector, horizon ? &ring : nullptr));
            return 0;
        }
        // The labels stay empty, so the Qt painter never has to create the GUI application, which
        // it only does for pictures with texts.
        RasterDrawing picture{PlotWidth, PlotHeight, {}, {}, scale};
        CanvasRecorder canvas;
        drawRadarPlot(canvas, table, range, selector);
        if (horizon) {
            // Drawn after the plot so that the dashed ring lies on top of the coverage.
            drawHorizonRing(canvas, ring, range, PlotWidth, horizonColour(selector));
        }
        picture.ops = std::move(canvas.ops);
        writeOutput(*output, rasterPng(picture));
    } catch (const RuntimeFailure& e) {
        std::fprintf(stderr, "rizuzez-cli render: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace rizuzez::cli
