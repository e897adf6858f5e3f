// "export": the coverage outline as a .out file, GeoJSON, KML or a tar1090 range outline.
// SPDX-License-Identifier: MIT
#include "cli/horizonoption.h"
#include "cli/options.h"
#include "cli/plotinput.h"
#include "cli/stationoption.h"
#include "maps/mapexport.h"
#include "maps/outline.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace rizuzez::cli {
namespace {

// Printed for --help.
constexpr const char* Help =
    "usage: rizuzez-cli export [--data-dir DIR] [--plot FILE.dat] [--lat LAT --lon LON]\n"
    "                          --format out|geojson|kml|tar1090|tar1090-multi\n"
    "                          [--band 0|1|2|3|all] [-o FILE|-] [--horizon FILE]\n"
    "\n"
    "Writes the coverage outline of a plot (FILE.dat, default rizuzez1.dat in the data folder)\n"
    "seen from the station at LAT, LON (decimal degrees, north and east positive) to FILE, or to\n"
    "standard output without -o or with -o -. Without --lat/--lon the station position comes\n"
    "from [homestation] of rizuzez.ini, then basestation.ini, in the data folder (--data-dir,\n"
    "else the folder of --plot, else the default data folder). A station that did not record\n"
    "the plot (the stored distances disagree with the positions seen from it) is refused.\n"
    "\n"
    "  out      the window's outline file: layers 25-29, bearings without data at the station\n"
    "  geojson  a FeatureCollection, one Feature per layer: a Polygon ([lon, lat],\n"
    "           counter-clockwise) of the bearings with data in the order of their direction,\n"
    "           the station a vertex only where no data spans half a circle; a MultiPolygon\n"
    "           when it crosses the 180th meridian, a LineString for a single bearing, null\n"
    "           geometry for a layer without data; \"stroke\" holds the layer's colour\n"
    "  kml      a KML 2.2 document, one Placemark per layer in its own colour (bands 0-3\n"
    "           dark violet, blue, green, yellow; all orange), the legend in its description\n"
    "  tar1090  {\"actualRange\": {\"last24h\": {\"points\": [[lat, lon, alt], ...]}}}: the\n"
    "           bearings with data; alt is the lower bound of the cell's band in feet, since a\n"
    "           cell keeps no altitude. readsb rewrites its own outline.json, and with\n"
    "           dump1090-fa tar1090 reads outline.json only when receiver.json has\n"
    "           \"outlineJson\": true: use tar1090-multi instead\n"
    "  tar1090-multi\n"
    "           {\"multiRange\": [[[lat, lon], ...], ...]}: one ring per band with data (or the\n"
    "           one layer of --band). Save it as multiOutline.json in tar1090's data folder\n"
    "           (the folder holding aircraft.json, e.g. /run/dump1090-fa or /run/readsb) and\n"
    "           set multiOutline = true in tar1090's config.js; tar1090 reads it every 15 s\n"
    "\n"
    "  --band B  one band (0: below 10,000 ft ... 3: 30,000 ft and above) or all;\n"
    "            geojson and kml write every layer, tar1090-multi every band, unless --band is\n"
    "            given; tar1090 takes all by default; not for out\n";

} // namespace

// Checks the options in a fixed order, resolves the station and the plot, builds the text for
// exactly one format, and writes it to -o or to standard output.
int exportCommand(const std::vector<std::string>& args) {
    const Options opt(args, {"data-dir", "plot", "lat", "lon", "format", "band", "o", "horizon"},
                      {"help"});
    if (opt.has("help")) {
        printHelp(Help);
        return ExitOk;
    }
    if (!opt.positional().empty()) {
        throw UsageError("unexpected argument '" + opt.positional().front() + "'");
    }
    const std::string format = opt.value("format").value_or("");
    const char* const formats[] = {"out", "geojson", "kml", "tar1090", "tar1090-multi"};
    // An empty format means --format was missing. The error message adds "got '...'" only when a
    // value was actually given.
    if (std::find(std::begin(formats), std::end(formats), format) == std::end(formats)) {
        throw UsageError("--format: expected out, geojson, kml, tar1090 or tar1090-multi" +
                         (format.empty() ? std::string() : ", got '" + format + "'"));
    }
    // Parsed whether or not --band is present: the tar1090 format receives the selector either
    // way.
    const int selector = parseBand(opt);
    if (format == "out" && opt.has("band")) {
        throw UsageError("--band does not apply to the out format (it always holds all layers)");
    }
    if (opt.has("horizon") && format != "geojson" && format != "kml") {
        throw UsageError("--horizon applies to the geojson and kml formats");
    }
    // Read first: a damaged range file is told before anything else is judged.
    const std::optional<HorizonInput> horizon = loadHorizonOption(opt);
    // --data-dir wins. Otherwise the folder of --plot is used with a trailing "/", and a bare file
    // name gives "./". With neither option, the default data folder is used.
    std::string settingsDir = opt.value("data-dir").value_or(defaultDataDir());
    if (!opt.has("data-dir") && opt.has("plot")) {
        const std::filesystem::path folder =
            std::filesystem::path(*opt.value("plot")).parent_path();
        settingsDir = (folder.empty() ? std::string(".") : folder.string()) + "/";
    }
    const StationPosition station = stationPosition(opt, settingsDir);
    const PlotTable table = loadPlotOption(opt);
    // Refuses a station position that does not fit the distances stored in the plot, before any
    // output is produced.
    requireStationFits(table, station, plotOptionPath(opt));

    const std::optional<std::string> output = opt.value("o");
    // Every map layer is written unless --band narrows the output to one.
    const std::vector<int> layers = opt.has("band") ? std::vector<int>{selector} : everyMapLayer();
    const Horizon* theoreticalRange = horizon ? &horizon->horizon : nullptr;
    std::string text;
    if (format == "out") {
        // The outline names itself after the -o file name. When writing to standard output it uses
        // "rizuzez.out", and it always uses '.' as its decimal separator.
        const std::string name = output && *output != "-"
                                     ? std::filesystem::path(*output).filename().string()
                                     : "rizuzez.out";
        text = outlineText(table, station.lat, station.lon, name, '.');
    } else if (format == "geojson") {
        text = coverageGeoJson(table, station.lat, station.lon, layers, theoreticalRange);
    } else if (format == "kml") {
        text = coverageKml(table, station.lat, station.lon, layers, theoreticalRange);
    } else if (format == "tar1090") {
        text = tar1090Range(table, selector);
    } else {
        // Without --band the rings are bands 0..3, one each; the all-bands layer is not included.
        const std::vector<int> rings =
            opt.has("band") ? std::vector<int>{selector} : std::vector<int>{0, 1, 2, 3};
        text = tar1090MultiRange(table, station.lat, station.lon, rings);
    }
    // "-" means standard output, which is also the default when -o is absent.
    writeOutput(output.value_or("-"), text);
    return ExitOk;
}

} // namespace rizuzez::cli
