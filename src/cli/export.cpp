// "export": the coverage outline as a .out file, GeoJSON, KML or a tar1090 range outline.
#include "cli/options.h"
#include "cli/plotinput.h"
#include "coverage/mapexport.h"
#include "coverage/outline.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace rizuzez::cli {
namespace {

constexpr const char* Help =
    "usage: rizuzez-cli export [--data-dir DIR] [--plot FILE.dat] --lat LAT --lon LON\n"
    "                          --format out|geojson|kml|tar1090 [--band 0|1|2|3|all] [-o FILE]\n"
    "\n"
    "Writes the coverage outline of a plot (FILE.dat, default rizuzez1.dat in the data folder)\n"
    "seen from the station at LAT, LON (decimal degrees, north and east positive) to FILE, or to\n"
    "standard output without -o.\n"
    "\n"
    "  out      the window's outline file: layers 25-29, bearings without data at the station\n"
    "  geojson  a FeatureCollection, one Polygon per layer ([lon, lat], counter-clockwise);\n"
    "           a layer crossing the 180th meridian becomes a MultiPolygon\n"
    "  kml      a KML 2.2 document, one Placemark per layer (lime bands, yellow all)\n"
    "  tar1090  {\"actualRange\": {\"last24h\": {\"points\": [[lat, lon, alt], ...]}}}: the\n"
    "           bearings with data, alt the lower bound of the band in feet\n"
    "\n"
    "  --band B  one band (0: below 10,000 ft ... 3: 30,000 ft and above) or all (default);\n"
    "            geojson and kml write every layer unless --band is given; not for out\n";

std::vector<int> chosenLayers(int selector, bool bandGiven) {
    if (bandGiven) {
        return {selector};
    }
    return everyMapLayer();
}

} // namespace

int exportCommand(const std::vector<std::string>& args) {
    const Options opt(args, {"data-dir", "plot", "lat", "lon", "format", "band", "o"}, {"help"});
    if (opt.has("help")) {
        std::fputs(Help, stdout);
        return 0;
    }
    if (!opt.positional().empty()) {
        throw UsageError("unexpected argument '" + opt.positional().front() + "'");
    }
    if (!opt.has("lat") || !opt.has("lon")) {
        throw UsageError("--lat and --lon are required (the station position)");
    }
    const double lat = parseCoordinate(*opt.value("lat"), "lat");
    const double lon = parseCoordinate(*opt.value("lon"), "lon");
    if (std::abs(lat) > 90.0 || std::abs(lon) > 180.0) {
        throw UsageError("--lat must lie within -90..90 and --lon within -180..180");
    }
    const std::string format = opt.value("format").value_or("");
    if (format != "out" && format != "geojson" && format != "kml" && format != "tar1090") {
        throw UsageError("--format: expected out, geojson, kml or tar1090" +
                         (format.empty() ? std::string() : ", got '" + format + "'"));
    }
    const int selector = parseBand(opt);
    if (format == "out" && opt.has("band")) {
        throw UsageError("--band does not apply to the out format (it always holds all layers)");
    }
    const std::optional<std::string> output = opt.value("o");
    try {
        const PlotTable table = loadPlotOption(opt);
        std::string text;
        if (format == "out") {
            const std::string name =
                output ? std::filesystem::path(*output).filename().string() : "rizuzez.out";
            text = outlineText(table, lat, lon, name, '.');
        } else if (format == "geojson") {
            text = coverageGeoJson(table, lat, lon, chosenLayers(selector, opt.has("band")));
        } else if (format == "kml") {
            text = coverageKml(table, lat, lon, chosenLayers(selector, opt.has("band")));
        } else {
            text = tar1090Range(table, selector);
        }
        if (output && *output != "-") {
            writeOutput(*output, text);
        } else {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
    } catch (const RuntimeFailure& e) {
        std::fprintf(stderr, "rizuzez-cli export: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace rizuzez::cli
