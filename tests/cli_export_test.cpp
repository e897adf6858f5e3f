// The headless export and render commands, run as the real program on real files; map files
// checked with GDAL and read the way tar1090 reads them.
// SPDX-License-Identifier: MIT
#include "coverage/plotdata.h"
#include "display/radarplot.h"
#include "geodesy/trigo.h"
#include "maps/outline.h"
#include "support/cliprocess.h"
#include "support/sharedcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QImage>
#include <QXmlStreamReader>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

using namespace rizuzez;
using namespace rizuzez::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Gives each test its own temporary folder. run puts the subcommand in front of its arguments and
// hands the folder to runCli. writePlot stores a PlotTable as raw bytes for --plot.
class CliExport : public ::testing::Test {
protected:
    CliResult run(const std::string& command, std::vector<std::string> args) {
        // The subcommand must come first, so it is inserted ahead of the options the caller
        // passes.
        args.insert(args.begin(), command);
        return runCli(args, dir.path());
    }
    std::string writePlot(const PlotTable& t, const std::string& name = "plot.dat") {
        const fs::path p = dir / name;
        // Writes the table's in-memory bytes, sizeof t of them, so the file has exactly the
        // PlotTable layout. The temporary stream is closed at the end of this statement, so the
        // file is complete before its path is returned. Reusing a name overwrites the earlier
        // file.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(&t), sizeof t);
        return p.string();
    }

    // Holds the per-test folder; every path the tests build hangs off it.
    TempDir dir{"rizuzez_cli"};
};

// A cell about nm NM from the station on a bearing, its distance as the decoder stores it.
PlotCell cellAt(double homeLat, double homeLon, int bearing, double nm) {
    // Turns the bearing into radians and moves nm/60 degrees from the station, one degree per 60
    // NM. The north part is cos(a). The east part is sin(a), widened by 1/cos(latitude) because
    // degrees of longitude shrink away from the equator. Example: home 52.25, -1.5, bearing 90, 60
    // NM keeps the latitude and gives a longitude of about -1.5 + 1/0.612 = 0.134.
    const double a = bearing * 3.14159265358979323846 / 180.0;
    double lon = homeLon + nm / 60.0 * std::sin(a) / std::cos(homeLat * 0.0174532925);
    // Wraps the longitude into -180..180, so stations beside the 180th meridian still get legal
    // positions. Example: 184.7 - 360 * round(0.513) = -175.3.
    lon -= 360.0 * std::round(lon / 360.0);
    const double lat = homeLat + nm / 60.0 * std::cos(a);
    // The distance is recomputed from the wrapped position with distanceAndCourse rather than
    // copied from nm, so it matches what the library computes for that position. The flat step
    // above makes it only roughly nm.
    return {distanceAndCourse(homeLat, homeLon, lat, lon).distance, lat, lon};
}

// A table with data in every band: band b reaches 50 + 10 b NM on every bearing but 359; band
// 3 has a cleared cell (distance 0, old position kept) at bearing 1.
PlotTable sampleTable(double homeLat, double homeLon) {
    PlotTable t{};
    for (int b = 0; b < BandCount; ++b) {
        // Stops one short of BearingCount, so the last bearing stays zero-initialised and holds no
        // data in any band.
        for (int i = 0; i < BearingCount - 1; ++i) {
            // Band b reaches 50 + 10 b NM: 50 NM in band 0 up to 80 NM in band 3.
            t[b][i] = cellAt(homeLat, homeLon, i, 50.0 + 10.0 * b);
        }
    }
    // Only the distance is zeroed and the latitude and longitude stay set, so exports must treat
    // the cell as empty by its distance, not by its position.
    t[3][1].distance = 0.0;
    return t;
}

TEST_F(CliExport, OutIsTheWindowsFile) {
    const PlotTable t = sampleTable(52.25, -1.5);
    const std::string plot = writePlot(t);
    // The reference file below is given the same file name in another folder, since the output
    // names its file in the comment line. Only then can the two be compared byte for byte.
    const fs::path out = dir / "rizuzez.2011-05-06.out";
    const CliResult r = run("export", {"--plot", plot, "--lat", "52.25", "--lon", "-1.5",
                                       "--format", "out", "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path window = dir / "window" / "rizuzez.2011-05-06.out";
    fs::create_directories(window.parent_path());
    // Builds the expected file with the library's own writeOutlineFile for the same table and
    // station, passing ',' as its last argument.
    ASSERT_TRUE(writeOutlineFile(window.string(), t, 52.25, -1.5, ','));
    // The CLI output must match the library's file byte for byte.
    EXPECT_EQ(readFile(out), readFile(window));
    // Standard output: the plain name in the comment line.
    const CliResult s =
        run("export", {"--plot", plot, "--lat", "52.25", "--lon", "-1.5", "--format", "out"});
    ASSERT_EQ(s.status, 0) << s.err;
    // Without -o the text goes to standard output. It must equal outlineText for the plain name
    // "rizuzez.out" with '.' as its last argument.
    EXPECT_EQ(s.out, outlineText(t, 52.25, -1.5, "rizuzez.out", '.'));
}

// Shoelace sum over consecutive vertices, with x as longitude and y as latitude. The ring repeats
// its first vertex at the end, so the last pair closes it. A positive result means
// counter-clockwise. Example: the unit square (0,0),(1,0),(1,1),(0,1),(0,0) sums to 0 + 1 + 1 + 0
// = 2, giving an area of 1.
double signedArea(const json& ring) {
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        a += ring[i][0].get<double>() * ring[i + 1][1].get<double>() -
             ring[i + 1][0].get<double>() * ring[i][1].get<double>();
    }
    return a / 2.0;
}

TEST_F(CliExport, GeoJsonLayers) {
    const PlotTable t = sampleTable(52.25, -1.5);
    const std::string plot = writePlot(t);
    const CliResult r =
        run("export", {"--plot", plot, "--lat", "52.25", "--lon", "-1.5", "--format", "geojson"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["type"], "FeatureCollection");
    // One feature per band 0 to 3, then the all layer, in that order.
    ASSERT_EQ(doc["features"].size(), 5u);
    const char* bands[] = {"0", "1", "2", "3", "all"};
    const char* colours[] = {"#440154", "#31688E", "#35B779", "#FDE725", "#E8590C"};
    for (int l = 0; l < 5; ++l) {
        const json& f = doc["features"][l];
        EXPECT_EQ(f["type"], "Feature");
        EXPECT_EQ(f["properties"]["band"], bands[l]);
        // Layers are numbered 25 to 29. The lower altitude is the band times 10000 ft, and 0 for
        // the all layer.
        EXPECT_EQ(f["properties"]["layer"], 25 + l);
        EXPECT_EQ(f["properties"]["altitudeFromFt"], l < 4 ? l * 10000 : 0);
        // Only band 3 and the all layer have no upper bound, which is written as JSON null.
        EXPECT_EQ(f["properties"]["altitudeToFt"].is_null(), l >= 3);
        EXPECT_NEAR(f["properties"]["greatestDistanceNm"].get<double>(),
                    50.0 + 10.0 * std::min(l, 3), 1.0);
        // Band 3 loses bearing 1 to the cleared cell. The all layer keeps 359 because the other
        // bands still cover bearing 1.
        EXPECT_EQ(f["properties"]["bearingsWithData"], l == 3 ? 358 : 359);
        EXPECT_EQ(f["properties"]["stroke"], colours[l]);
        ASSERT_EQ(f["geometry"]["type"], "Polygon");
        const json& ring = f["geometry"]["coordinates"][0];
        // The bearings with data and the closing vertex; the gaps (bearing 359, and 1 in band
        // 3) are joined across, so the station is no vertex.
        ASSERT_EQ(ring.size(), l == 3 ? 359u : 360u);
        EXPECT_EQ(ring.front(), ring.back());
        EXPECT_GT(signedArea(ring), 0.0) << "counter-clockwise";
        for (const json& p : ring) {
            // The station itself must never be a vertex, even where a gap is bridged.
            EXPECT_NE(p, json::array({-1.5, 52.25}));
        }
    }
    // --band narrows the output to one feature, still inside a FeatureCollection.
    const CliResult one = run("export", {"--plot", plot, "--lat", "52.25", "--lon", "-1.5",
                                         "--format", "geojson", "--band", "2"});
    ASSERT_EQ(one.status, 0) << one.err;
    const json single = json::parse(one.out);
    ASSERT_EQ(single["features"].size(), 1u);
    EXPECT_EQ(single["features"][0]["properties"]["band"], "2");
}

TEST_F(CliExport, GeoJsonSplitsAtTheAntimeridian) {
    // A station in Fiji's east with 300 NM of coverage all round.
    const double lat = -16.8, lon = 179.5;
    PlotTable t{};
    for (int i = 0; i < BearingCount; ++i) {
        // Only band 3 is filled, on every bearing. 300 NM is 5 degrees of latitude, enough to
        // cross the 180th meridian east of a station at 179.5.
        t[3][i] = cellAt(lat, lon, i, 300.0);
    }
    const std::string plot = writePlot(t);
    const CliResult r = run("export", {"--plot", plot, "--lat", "-16.8", "--lon", "179.5",
                                       "--format", "geojson", "--band", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json g = json::parse(r.out)["features"][0]["geometry"];
    // The crossing outline must come out as two polygons, one on each side of the meridian, not as
    // one ring spanning the whole map.
    ASSERT_EQ(g["type"], "MultiPolygon");
    ASSERT_EQ(g["coordinates"].size(), 2u);
    double west = 0, east = 0;
    for (const json& polygon : g["coordinates"]) {
        const json& ring = polygon[0];
        ASSERT_GE(ring.size(), 4u);
        EXPECT_EQ(ring.front(), ring.back());
        EXPECT_GT(signedArea(ring), 0.0);
        // Starts the range inverted, so the first point sets both ends.
        double lo = 180, hi = -180;
        for (const json& p : ring) {
            lo = std::min(lo, p[0].get<double>());
            hi = std::max(hi, p[0].get<double>());
        }
        EXPECT_GE(lo, -180.0);
        EXPECT_LE(hi, 180.0);
        // The piece whose easternmost longitude is exactly 180 is the western one. This relies on
        // the cut vertex being written as exactly 180.0, and on the other piece starting exactly
        // at -180.
        if (hi == 180.0) {
            west = lo;
        } else {
            EXPECT_EQ(lo, -180.0);
            east = hi;
        }
    }
    // Westernmost point: 5 degrees of latitude widened by 1/cos(16.8°), about 5.22. That gives
    // 179.5 - 5.22 = 174.28. On the other piece the easternmost point is 184.72 - 360 = -175.28.
    EXPECT_NEAR(west, 179.5 - 5.0 / std::cos(lat * 0.0174532925), 0.01);
    EXPECT_NEAR(east, 179.5 + 5.0 / std::cos(lat * 0.0174532925) - 360.0, 0.01);
}

TEST_F(CliExport, KmlDocument) {
    const PlotTable t = sampleTable(-33.9, 151.2);
    const std::string plot = writePlot(t);
    const fs::path out = dir / "coverage.kml";
    const CliResult r = run("export", {"--plot", plot, "--lat", "-33.9", "--lon", "151.2",
                                       "--format", "kml", "-o", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = readFile(out);
    // Walks the KML as a stream of elements, keeping just enough state to pair styles, placemarks,
    // names and coordinates.
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    std::map<std::string, std::string> styleColour; // style id -> line colour
    std::vector<std::string> placemarkStyles, names;
    std::vector<std::vector<std::string>> rings;
    std::string currentStyle;
    // inLineStyle makes sure only a LineStyle's colour is recorded, not colours elsewhere in a
    // Style.
    bool inLineStyle = false, rootChecked = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            // Of the non-start events, only the end of a LineStyle matters: it clears the flag.
            if (xml.isEndElement() && xml.name() == QLatin1String("LineStyle")) {
                inLineStyle = false;
            }
            continue;
        }
        const std::string name = xml.name().toString().toStdString();
        // The first start element must be the kml root in the KML 2.2 namespace. The check below
        // then holds every element to that same namespace.
        if (!rootChecked) {
            EXPECT_EQ(name, "kml");
            EXPECT_EQ(xml.namespaceUri().toString().toStdString(),
                      "http://www.opengis.net/kml/2.2");
            rootChecked = true;
        }
        EXPECT_EQ(xml.namespaceUri().toString().toStdString(), "http://www.opengis.net/kml/2.2")
            << name;
        if (name == "Style") {
            // Style ids are remembered so the colour that follows can be filed under them.
            currentStyle = xml.attributes().value("id").toString().toStdString();
        } else if (name == "LineStyle") {
            inLineStyle = true;
        } else if (name == "color" && inLineStyle) {
            styleColour[currentStyle] = xml.readElementText().toStdString();
        } else if (name == "Placemark") {
            placemarkStyles.emplace_back();
        } else if (name == "name" && !placemarkStyles.empty()) {
            names.push_back(xml.readElementText().toStdString());
        } else if (name == "styleUrl") {
            placemarkStyles.back() = xml.readElementText().toStdString();
        } else if (name == "coordinates") {
            // Splits the coordinates on whitespace, so each "lon,lat" tuple becomes one string.
            // Equality and the station check below are done on the exact text.
            std::istringstream in(xml.readElementText().toStdString());
            rings.emplace_back();
            for (std::string tuple; in >> tuple;) {
                rings.back().push_back(tuple);
            }
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(placemarkStyles.size(), 5u);
    ASSERT_EQ(rings.size(), 5u);
    EXPECT_EQ(names.front(), "Layer 25 = GND to 9999 ft");
    EXPECT_EQ(names.back(), "Layer 29 = all data");
    // Viridis from low to high, the all layer orange; KML writes aabbggrr.
    const char* colours[] = {"ff540144", "ff8e6831", "ff79b735", "ff25e7fd", "ff0c59e8"};
    for (int l = 0; l < 5; ++l) {
        const std::string id = "layer" + std::to_string(25 + l);
        EXPECT_EQ(placemarkStyles[l], "#" + id);
        EXPECT_EQ(styleColour[id], colours[l]) << id;
        // Same vertex counts as the GeoJSON: one per bearing with data, plus the closing point.
        ASSERT_EQ(rings[l].size(), l == 3 ? 359u : 360u);
        EXPECT_EQ(rings[l].front(), rings[l].back());
        // The station must not appear as a vertex; the check looks for it in the text form used
        // above.
        EXPECT_EQ(std::count(rings[l].begin(), rings[l].end(), "151.2,-33.9"), 0);
    }
    // The legend names every band in its colour.
    for (const char* legend : {"color:#440154\">&#9632;</span> Layer 25: below 10,000 ft",
                               "color:#E8590C\">&#9632;</span> Layer 29: all bands"}) {
        // The legend is matched as raw text because its HTML, with the escaped square, sits inside
        // the KML and the stream walk does not look at it.
        EXPECT_NE(text.find(legend), std::string::npos) << legend;
    }
}

TEST_F(CliExport, Tar1090Points) {
    auto cell = [](double lat, double lon) {
        // Cells whose stored distance is measured from the station at 52, 4, as the export
        // expects.
        return PlotCell{distanceAndCourse(52.0, 4.0, lat, lon).distance, lat, lon};
    };
    PlotTable t{};
    t[0][10] = cell(52.1, 4.1);
    t[2][10] = cell(52.9, 4.9);
    // Bearing indices are table slots; the positions are chosen freely and need not lie on those
    // bearings.
    t[3][200] = cell(50.0, 3.0);
    t[1][300] = {0.0, 51.0, 2.0}; // cleared: no data
    t[1][350] = cell(52.8, 3.2);
    const std::string plot = writePlot(t);
    struct Case {
        const char* band;
        json points;
    };
    const Case cases[] = {
        {"all", json::parse(R"([[52.9, 4.9, 20000], [50.0, 3.0, 30000], [52.8, 3.2, 10000]])")},
        {"0", json::parse(R"([[52.1, 4.1, 0]])")},
        {"1", json::parse(R"([[52.8, 3.2, 10000]])")},
    };
    for (const Case& c : cases) {
        const CliResult r = run("export", {"--plot", plot, "--lat", "52", "--lon", "4", "--format",
                                           "tar1090", "--band", c.band});
        ASSERT_EQ(r.status, 0) << r.err;
        const json doc = json::parse(r.out);
        // The document holds only actualRange, which holds only last24h.
        EXPECT_EQ(doc.size(), 1u);
        EXPECT_EQ(doc["actualRange"].size(), 1u);
        EXPECT_EQ(doc["actualRange"]["last24h"]["points"], c.points) << c.band;
    }
}

TEST_F(CliExport, RenderPng) {
    PlotTable t{};
    // The expected pixels fit a 180-pixel picture centred at (90, 90) with 240 NM spanning 90
    // pixels. 100 NM is then 37.5 px, and at bearing 60 that lands at (90 + 32.5, 90 - 18.75), or
    // (122.5, 71.25).
    t[1][60].distance = 100.0; // range 240: vertex (122, 71)
    const std::string plot = writePlot(t);
    const fs::path one = dir / "one.png", three = dir / "three.png";
    ASSERT_EQ(run("render", {"--plot", plot, "--band", "1", "-o", one.string()}).status, 0);
    ASSERT_EQ(
        run("render", {"--plot", plot, "--band", "1", "--scale", "3", "-o", three.string()}).status,
        0);
    const QImage a(QString::fromStdString(one.string()), "PNG");
    const QImage b(QString::fromStdString(three.string()), "PNG");
    ASSERT_EQ(a.size(), QSize(180, 180));
    ASSERT_EQ(b.size(), QSize(540, 540));
    const auto rgb = [](Rgb c) { return qRgb(c.r, c.g, c.b); };
    EXPECT_EQ(a.pixel(5, 40), rgb(PlotBackground));
    // Ring 1 at 60 NM is 22.5 px above the centre, about row 67.5. Row 68 is grid and row 67 is
    // background.
    EXPECT_EQ(a.pixel(89, 68), rgb(PlotGrid)); // ring 1 at the default range of 240 NM
    EXPECT_EQ(a.pixel(89, 67), rgb(PlotBackground));
    EXPECT_EQ(a.pixel(122, 71), rgb(PlotBandOutline));
    // The station's pixel is drawn in outline colour as well.
    EXPECT_EQ(a.pixel(90, 90), rgb(PlotBandOutline));
    // At scale 3 every pixel must equal the scale-1 pixel at (x/3, y/3). Scaling is pure pixel
    // repetition, with no smoothing.
    for (int y = 0; y < 540; ++y) {
        for (int x = 0; x < 540; ++x) {
            ASSERT_EQ(b.pixel(x, y), a.pixel(x / 3, y / 3)) << x << "," << y;
        }
    }
    // Range 60: ring 1 touches the picture's edges.
    const fs::path sixty = dir / "sixty.png";
    ASSERT_EQ(run("render", {"--plot", plot, "--range", "60", "-o", sixty.string()}).status, 0);
    const QImage c(QString::fromStdString(sixty.string()), "PNG");
    // At range 60 the same 60 NM ring spans the full 90 px, so it reaches row 0.
    EXPECT_EQ(c.pixel(89, 0), rgb(PlotGrid));
    EXPECT_EQ(c.pixel(89, 1), rgb(PlotBackground));
}

TEST_F(CliExport, BadInput) {
    PlotTable t{};
    const std::string plot = writePlot(t);
    PlotTable damaged{};
    // A NaN distance makes a table that loads but must be refused as damaged, with status 1. A
    // missing file gives status 2.
    damaged[2][5].distance = std::nan("");
    const std::string bad = writePlot(damaged, "damaged.dat");
    const std::string png = (dir / "x.png").string();
    const std::string nowhere = (dir / "missing" / "x.out").string();
    struct Case {
        const char* name;
        const char* command;
        std::vector<std::string> args;
        int status;
    };
    // A plot recorded for another station, left in a data folder. The replay --load case with
    // station 51, 0 must refuse it and leave the file unchanged, which the check after the loop
    // verifies.
    const std::string japanDir = (dir / "japan").string();
    fs::create_directories(japanDir);
    const PlotTable japan = sampleTable(34.55, 135.79);
    std::ofstream(dir / "japan" / "rizuzez1.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(&japan), sizeof japan);
    // Shared base arguments. with() copies them and appends the case's own options.
    const std::vector<std::string> e = {"--plot", plot, "--lat", "52", "--lon", "4"};
    auto with = [&e](std::vector<std::string> more) {
        std::vector<std::string> all = e;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"export_without_position", "export", {"--plot", plot, "--format", "out"}, 2},
        {"export_without_format", "export", with({}), 2},
        {"export_unknown_format", "export", with({"--format", "shp"}), 2},
        {"export_bad_band", "export", with({"--format", "geojson", "--band", "5"}), 2},
        {"export_band_with_out", "export", with({"--format", "out", "--band", "1"}), 2},
        {"export_latitude_off_earth",
         "export",
         {"--plot", plot, "--lat", "95", "--lon", "4", "--format", "kml"},
         2},
        {"export_bad_number",
         "export",
         {"--plot", plot, "--lat", "north", "--lon", "4", "--format", "kml"},
         2},
        {"export_unknown_option", "export", with({"--format", "kml", "--colour", "red"}), 2},
        {"export_missing_plot",
         "export",
         {"--plot", (dir / "none.dat").string(), "--lat", "1", "--lon", "1", "--format", "out"},
         2},
        {"export_damaged_plot",
         "export",
         {"--plot", bad, "--lat", "1", "--lon", "1", "--format", "out"},
         1},
        {"export_unwritable_output", "export", with({"--format", "out", "-o", nowhere}), 1},
        {"render_without_output", "render", {"--plot", plot}, 2},
        {"render_range_too_small", "render", {"--plot", plot, "--range", "59", "-o", png}, 2},
        {"render_range_too_large", "render", {"--plot", plot, "--range", "361", "-o", png}, 2},
        {"render_range_not_a_number", "render", {"--plot", plot, "--range", "2x", "-o", png}, 2},
        {"render_scale_zero", "render", {"--plot", plot, "--scale", "0", "-o", png}, 2},
        {"render_scale_too_large", "render", {"--plot", plot, "--scale", "17", "-o", png}, 2},
        {"render_bad_band", "render", {"--plot", plot, "--band", "al", "-o", png}, 2},
        {"render_damaged_plot", "render", {"--plot", bad, "-o", png}, 1},
        {"export_wrong_station",
         "export",
         {"--plot", writePlot(sampleTable(34.55, 135.79), "japan.dat"), "--lat", "51", "--lon", "0",
          "--format", "geojson"},
         2},
        {"replay_latitude_off_earth",
         "replay",
         {"--lat", "95", "--lon", "4", "--data-dir", (dir / "replayed").string(), plot},
         2},
        {"replay_load_from_another_station",
         "replay",
         {"--lat", "51", "--lon", "0", "--load", "--data-dir", japanDir, plot},
         2},
        {"replay_missing_input",
         "replay",
         {"--lat", "52", "--lon", "4", "--data-dir", (dir / "replayed").string(),
          (dir / "none.sbs").string()},
         2},
    };
    for (const Case& c : cases) {
        const CliResult r = run(c.command, c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // Every failure must say exactly one line on standard error and nothing on standard
        // output.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
    // Failed runs must leave nothing behind: no picture, no created parent folder, no replayed
    // plot.
    EXPECT_FALSE(fs::exists(png));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(fs::exists(dir / "replayed" / "rizuzez1.dat"));
    EXPECT_EQ(readFile(dir / "japan" / "rizuzez1.dat"),
              std::string(reinterpret_cast<const char*>(&japan), sizeof japan));
}

// ---- Map files as GIS software reads them ----

std::string quote(const std::string& s) {
    // Quotes for a POSIX shell. A single quote closes the string, is written escaped, and the
    // string is reopened. Example: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

bool haveProgram(const char* name) {
    // command -v succeeds only when the program is on the PATH. Its output is thrown away and only
    // the exit status counts.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string captured(const std::string& command) {
    // Reads the command's standard output until end of file. If popen fails the result is empty.
    // pclose's status is dropped, so callers see failure only as empty or unexpected output.
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
            out.append(buf, n);
        }
        ::pclose(p);
    }
    return out;
}

// GDAL's verdict on every feature of every layer of a map file: ST_IsValid through the SQLite
// dialect (1 valid, 0 invalid, -1 no geometry) with GEOS's reason.
struct Verdict {
    // 1 valid, 0 invalid, -1 no geometry, as read from GDAL's output.
    int valid;
    std::string reason;
};
std::vector<Verdict> gdalVerdicts(const fs::path& file) {
    std::vector<std::string> layers;
    // With -q, ogrinfo lists layers as lines such as "1: layer25 (Polygon)". 2>&1 mixes its
    // messages in, and the digit test below filters them out.
    std::istringstream list(captured("ogrinfo -q -ro " + quote(file.string()) + " 2>&1"));
    for (std::string line; std::getline(list, line);) {
        const auto colon = line.find(": ");
        if (colon != std::string::npos && std::isdigit(static_cast<unsigned char>(line[0]))) {
            std::string name = line.substr(colon + 2);
            // Strips the geometry type suffix. If there is no " (", rfind gives npos and the whole
            // name is kept.
            name = name.substr(0, name.rfind(" ("));
            layers.push_back(name);
        }
    }
    std::vector<Verdict> verdicts;
    for (const std::string& layer : layers) {
        // The layer name is double-quoted as an SQL identifier, and the whole statement is then
        // shell-quoted by quote().
        const std::string sql = "SELECT ST_IsValid(geometry) AS v, ST_IsValidReason(geometry) AS "
                                "r FROM \"" +
                                layer + "\"";
        std::istringstream rows(captured("ogrinfo -q -ro -dialect SQLite -sql " + quote(sql) + " " +
                                         quote(file.string()) + " 2>/dev/null"));
        for (std::string line; std::getline(rows, line);) {
            // 16 and 15 are the lengths of the "  v (Integer) = " and "  r (String) = " prefixes.
            // A reason always belongs to the verdict read just before it.
            if (line.rfind("  v (Integer) = ", 0) == 0) {
                verdicts.push_back({std::stoi(line.substr(16)), ""});
            } else if (line.rfind("  r (String) = ", 0) == 0 && !verdicts.empty()) {
                verdicts.back().reason = line.substr(15);
            }
        }
    }
    return verdicts;
}

class MapFiles : public CliExport {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp ends SetUp and the test body is not run, so every MapFiles test is
        // skipped where GDAL's ogrinfo is missing.
        if (!haveProgram("ogrinfo")) {
            GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
        }
        CliExport::SetUp();
    }
    // Exports a plot as GeoJSON and KML and asks GDAL about every layer; returns how many
    // features had a geometry.
    int expectValid(const std::vector<std::string>& source, const std::string& name) {
        // Counts, over both formats, the features GDAL found valid with a geometry. Empty layers
        // (-1) pass the check but are not counted.
        int withGeometry = 0;
        for (const char* format : {"geojson", "kml"}) {
            const fs::path out = dir / (name + "." + format);
            std::vector<std::string> args = source;
            args.insert(args.end(), {"--format", format, "-o", out.string()});
            const CliResult r = run("export", args);
            EXPECT_EQ(r.status, 0) << name << " " << format << ": " << r.err;
            const std::vector<Verdict> verdicts = gdalVerdicts(out);
            // Five layers per file: bands 0 to 3 and the all layer.
            EXPECT_EQ(verdicts.size(), 5u) << name << " " << format;
            for (std::size_t i = 0; i < verdicts.size(); ++i) {
                EXPECT_NE(verdicts[i].valid, 0)
                    << name << " " << format << " layer " << 25 + i << ": " << verdicts[i].reason;
                withGeometry += verdicts[i].valid == 1;
            }
        }
        return withGeometry;
    }
};

// The real captures with the station positions samples/NOTICE.md and ../shared/data/README.md
// give.
struct RealCapture {
    // The capture file and the station position its recording needs, passed to the CLI as text.
    const char* path;
    const char* lat;
    const char* lon;
};
const RealCapture Captures[] = {
    {RIZUZEZ_SAMPLES "/japan_2h.sbs", "34.55", "135.79"},
    {RIZUZEZ_SHARED_DATA "/sbs_pymodes_406B90_replay.txt", "52.00", "4.37"},
    {RIZUZEZ_SHARED_DATA "/sbs_dlozeve_adsb.csv", "48.50", "2.30"},
    {RIZUZEZ_SHARED_DATA "/sbs_xenotech81_adsb_message_stream.txt", "47.16", "-1.61"},
    {RIZUZEZ_SAMPLES "/modes1_sicily.sbs", "37.50", "15.07"},
    {RIZUZEZ_SHARED_DATA "/sbs_rsadsb_test_iq_replay.txt", "37.50", "15.07"},
};

TEST_F(MapFiles, EveryCaptureExportsValidGeometry) {
    int withGeometry = 0;
    for (const RealCapture& c : Captures) {
        // Captures for which captureAtHand returns false are skipped, so the test runs with
        // whichever files are present.
        if (!captureAtHand(c.path)) {
            continue;
        }
        const std::string file = fs::path(c.path).filename().string();
        // Each capture replays into its own data folder named after the file. The export then
        // reads the plot from that folder instead of --plot.
        const std::string folder = (dir / file).string();
        const CliResult r =
            run("replay", {"--lat", c.lat, "--lon", c.lon, "--data-dir", folder, c.path});
        ASSERT_EQ(r.status, 0) << file << ": " << r.err;
        withGeometry += expectValid({"--data-dir", folder, "--lat", c.lat, "--lon", c.lon}, file);
    }
    if (!IsSkipped()) {
        // At most 6 captures times 2 formats times 5 layers, 60 features, can count here. The
        // check only runs when the test was not skipped.
        EXPECT_GT(withGeometry, 30) << "most layers of the captures hold data";
    }
}

TEST_F(MapFiles, ComparisonsOfEveryCaptureAreValidGeometry) {
    int polygons = 0;
    for (const RealCapture& c : Captures) {
        if (!captureAtHand(c.path)) {
            continue;
        }
        const std::string file = fs::path(c.path).filename().string();
        // The first half of the capture against the whole, both ways round.
        std::ifstream in(c.path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const fs::path half = dir / (file + ".half");
        // Keeps the text up to the first newline at or after the middle, so no line is cut. With
        // no newline there, find gives npos and the whole text is kept.
        std::ofstream(half, std::ios::binary) << text.substr(0, text.find('\n', text.size() / 2));
        const std::string early = (dir / (file + "-a")).string();
        const std::string whole = (dir / (file + "-b")).string();
        ASSERT_EQ(
            run("replay", {"--lat", c.lat, "--lon", c.lon, "--data-dir", early, half.string()})
                .status,
            0);
        ASSERT_EQ(
            run("replay", {"--lat", c.lat, "--lon", c.lon, "--data-dir", whole, c.path}).status, 0);
        struct Case {
            const char* band;
            std::string a, b;
        };
        // Each band compares early with whole. The all layer is also compared the other way round,
        // so losses as well as gains produce areas.
        for (const Case& k :
             {Case{"0", early, whole}, Case{"1", early, whole}, Case{"2", early, whole},
              Case{"3", early, whole}, Case{"all", early, whole}, Case{"all", whole, early}}) {
            // All comparisons reuse one output file, which is checked before the next run
            // overwrites it.
            const fs::path out = dir / "compare.geojson";
            const CliResult r = run("compare", {"--band", k.band, "--geojson", out.string(),
                                                "--lat", c.lat, "--lon", c.lon, k.a, k.b});
            ASSERT_EQ(r.status, 0) << r.err;
            for (const Verdict& v : gdalVerdicts(out)) {
                EXPECT_NE(v.valid, 0) << file << " band " << k.band << ": " << v.reason;
                polygons += v.valid == 1;
            }
        }
    }
    if (!IsSkipped()) {
        EXPECT_GT(polygons, 100) << "outlines, gains and losses with an area";
    }
}

TEST_F(MapFiles, EdgeCasesExportValidGeometry) {
    PlotTable fiji{}, southWest{}, oneBearing{}, halfCircle{};
    for (int b = 0; b < BearingCount; ++b) {
        // Spreads the bearings over the four bands, b % 4. Every tenth bearing is short at 40 NM
        // and the rest reach 250 NM. This gives a jagged outline that crosses the meridian.
        fiji[b % 4][b] = cellAt(-16.8, 179.5, b, b % 10 == 0 ? 40.0 : 250.0);
        // Distances jump between 80 and 199 NM. Example: bearing 1 gives 117, bearing 4 gives 80 +
        // 148 % 120 = 108.
        southWest[2][b] = cellAt(-33.9, -70.6, b, 80.0 + (b * 37) % 120);
        // Every third bearing from 120 to 260 only, so data covers under half the circle.
        if (b >= 120 && b <= 260 && b % 3 == 0) {
            halfCircle[3][b] = cellAt(-45.0, -60.0, b, 150.0);
        }
    }
    oneBearing[1][45] = cellAt(48.5, 2.3, 45, 120.0);
    struct Case {
        const char* name;
        PlotTable table;
        const char* lat;
        const char* lon;
    };
    const Case cases[] = {
        {"antimeridian", fiji, "-16.8", "179.5"},
        {"south_west", southWest, "-33.9", "-70.6"},
        {"empty", PlotTable{}, "10", "10"},
        {"one_bearing", oneBearing, "48.5", "2.3"},
        {"data_on_less_than_half_a_circle", halfCircle, "-45", "-60"},
    };
    for (const Case& c : cases) {
        const std::string plot = writePlot(c.table, std::string(c.name) + ".dat");
        // These cases only need GDAL not to call anything invalid; how many layers have geometry
        // is not checked.
        expectValid({"--plot", plot, "--lat", c.lat, "--lon", c.lon}, c.name);
    }
}

// Every [lon, lat] position of a GeoJSON geometry.
void positionsOf(const json& coordinates, std::vector<std::pair<double, double>>& out) {
    // An array whose first element is a number is one position, and its first two numbers are
    // taken as longitude and latitude. Any other array is searched recursively, so points, lines,
    // polygons and multipolygons all flatten. Empty arrays add nothing.
    if (coordinates.is_array() && !coordinates.empty() && coordinates[0].is_number()) {
        out.emplace_back(coordinates[0].get<double>(), coordinates[1].get<double>());
        return;
    }
    for (const json& c : coordinates) {
        positionsOf(c, out);
    }
}

TEST_F(MapFiles, ComparisonAndTheoreticalRangeAcrossTheAntimeridianAreCutThere) {
    // Fiji: A reaches 150 NM all round, B further to the east (across the 180th meridian)
    // and shorter to the west; C is further than A everywhere.
    PlotTable a{}, b{}, c{};
    for (int i = 0; i < BearingCount; ++i) {
        a[0][i] = cellAt(-16.8, 179.5, i, 150.0);
        // B goes further on bearings 5 to 135, across the meridian to the east, and shorter on 225
        // to 315 to the west. So the comparison has both a gain and a loss.
        b[0][i] = cellAt(-16.8, 179.5, i,
                         i >= 5 && i <= 135     ? 200.0
                         : i >= 225 && i <= 315 ? 100.0
                                                : 150.0);
        // C's 190 to 196 NM exceeds A's 150 on every bearing.
        c[0][i] = cellAt(-16.8, 179.5, i, 190.0 + i % 7);
    }
    const std::string pa = writePlot(a, "a.dat"), pb = writePlot(b, "b.dat"),
                      pc = writePlot(c, "c.dat");
    for (const auto& [name, later] : {std::pair{"gain_and_loss", pb}, std::pair{"all_round", pc}}) {
        SCOPED_TRACE(name);
        const fs::path out = dir / (std::string(name) + ".geojson");
        const CliResult r = run("compare", {"--band", "0", "--geojson", out.string(), "--lat",
                                            "-16.8", "--lon", "179.5", pa, later});
        ASSERT_EQ(r.status, 0) << r.err;
        const json doc = json::parse(readFile(out));
        int cut = 0;
        for (const json& f : doc["features"]) {
            std::vector<std::pair<double, double>> positions;
            positionsOf(f["geometry"]["coordinates"], positions);
            for (const auto& [lon, lat] : positions) {
                // No part of any comparison feature may leave -180..180.
                EXPECT_LE(std::abs(lon), 180.0) << f["properties"]["role"];
            }
            cut += f["geometry"]["type"] == "MultiPolygon";
        }
        EXPECT_GE(cut, 3) << "A, B and the gain each cross the meridian";
        for (const Verdict& v : gdalVerdicts(out)) {
            // Stricter than elsewhere: every feature must be exactly valid, so none may be empty.
            EXPECT_EQ(v.valid, 1) << v.reason;
        }
    }

    // A theoretical range 250 NM round the station.
    std::string points;
    // 72 points, one every 5 degrees. std::to_string writes six decimal places.
    for (int k = 0; k < 360; k += 5) {
        const PlotCell p = cellAt(-16.8, 179.5, k, 250.0);
        points += (points.empty() ? "[" : ",[") + std::to_string(p.lat) + "," +
                  std::to_string(p.lon) + "]";
    }
    const fs::path horizon = dir / "upintheair.json";
    // The horizon file gives the station and one ring of [lat, lon] points.
    std::ofstream(horizon) << R"({"lat":-16.8,"lon":179.5,"rings":[{"alt":3048,"points":[)" +
                                  points + "]}]}";
    for (const char* format : {"geojson", "kml"}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / (std::string("horizon.") + format);
        const CliResult r =
            run("export", {"--plot", pa, "--lat", "-16.8", "--lon", "179.5", "--format", format,
                           "--horizon", horizon.string(), "-o", out.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Verdict> verdicts = gdalVerdicts(out);
        // The five layers plus the horizon ring.
        EXPECT_EQ(verdicts.size(), 6u);
        for (const Verdict& v : verdicts) {
            EXPECT_NE(v.valid, 0) << v.reason;
        }
        if (std::string(format) == "geojson") {
            const json ring = json::parse(readFile(out))["features"].back();
            EXPECT_EQ(ring["geometry"]["type"], "MultiLineString");
            std::vector<std::pair<double, double>> positions;
            positionsOf(ring["geometry"]["coordinates"], positions);
            EXPECT_EQ(positions.size(), 72u + 1u + 4u) << "the ring, closed, and two cuts";
            for (const auto& [lon, lat] : positions) {
                EXPECT_LE(std::abs(lon), 180.0);
            }
        } else {
            // Matched as exact text, including the newline and four-space indent, so any change to
            // the KML layout breaks this check.
            EXPECT_NE(readFile(out).find("<MultiGeometry>\n    <LineString>"), std::string::npos);
        }
    }
}

TEST_F(CliExport, Tar1090MultiRangeAsTar1090LoadsIt) {
    PlotTable t{};
    for (int b = 0; b < BearingCount; ++b) {
        // Band 1 fills all 360 bearings and band 3 only the odd ones, 180 cells. Bands 0 and 2
        // stay empty.
        t[1][b] = cellAt(-16.8, 179.5, b, 200.0);
        if (b % 2) {
            t[3][b] = cellAt(-16.8, 179.5, b, 280.0);
        }
    }
    const std::string plot = writePlot(t);
    const fs::path file = dir / "multiOutline.json";
    const std::string loader = RIZUZEZ_SOURCE_DIR "/tests/maps/tar1090_outline.py";
    struct Case {
        std::vector<std::string> band;
        std::vector<std::size_t> ringSizes;
    };
    const Case cases[] = {
        {{}, {360, 180}},           // bands 1 and 3; 0 and 2 hold nothing and are left out
        {{"--band", "3"}, {180}},   // one band
        {{"--band", "all"}, {360}}, // the all layer
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--plot", plot,         "--lat",    "-16.8",
                                         "--lon",  "179.5",      "--format", "tar1090-multi",
                                         "-o",     file.string()};
        args.insert(args.end(), c.band.begin(), c.band.end());
        const CliResult r = run("export", args);
        ASSERT_EQ(r.status, 0) << r.err;
        const json doc = json::parse(readFile(file));
        ASSERT_EQ(doc["multiRange"].size(), c.ringSizes.size());
        // Runs the loader script on the exported file and reads the lines it would draw, as JSON.
        const std::string drawn =
            captured("/usr/bin/python3 " + quote(loader) + " " + quote(file.string()));
        ASSERT_FALSE(drawn.empty()) << "tar1090 would draw nothing";
        const json lines = json::parse(drawn);
        // Every ring crosses the 180th meridian, where tar1090 starts a new line: at least
        // three lines per ring, none jumping across the map, between them the whole ring
        // walked round to its first point again.
        EXPECT_GE(lines.size(), 3 * c.ringSizes.size());
        std::size_t points = 0, expected = 0;
        for (const json& line : lines) {
            points += line.size();
            for (std::size_t k = 1; k < line.size(); ++k) {
                // Within one line, no step may jump more than 10 degrees of longitude; a jump
                // would be a stroke across the whole map.
                EXPECT_LE(std::abs(line[k][0].get<double>() - line[k - 1][0].get<double>()), 10.0);
            }
        }
        for (const std::size_t n : c.ringSizes) {
            // Each ring is walked once and closed, adding one point. Example: by default 361 + 181
            // = 542.
            expected += n + 1;
        }
        EXPECT_EQ(points, expected);
    }
    // A plot without data: tar1090 draws nothing, and says so by status 1 here.
    const std::string empty = writePlot(PlotTable{}, "empty.dat");
    ASSERT_EQ(run("export", {"--plot", empty, "--lat", "1", "--lon", "1", "--format",
                             "tar1090-multi", "-o", file.string()})
                  .status,
              0);
    // An empty plot still gives a file, with an empty multiRange.
    EXPECT_EQ(json::parse(readFile(file)), json::parse(R"({"multiRange": []})"));
}

TEST_F(CliExport, StationPositionFromTheSettings) {
    const PlotTable t = sampleTable(34.55, 135.79);
    const fs::path folder = dir / "data";
    fs::create_directories(folder);
    // The plot goes in the data folder under the name the export reads when only --data-dir is
    // given. The station position must then come from the ini files.
    std::ofstream(folder / "rizuzez1.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(&t), sizeof t);
    const std::string ini = (folder / "rizuzez.ini").string();
    const std::string fallback = (folder / "basestation.ini").string();
    struct Case {
        const char* name;
        const char* rizuzezIni; // nullptr: no file
        const char* basestationIni;
        int status;
        const char* said; // in the one error line
    };
    const Case cases[] = {
        {"from_rizuzez_ini", "[homestation]\nlatitude=34.55\nlongitude=135.79\n", nullptr, 0, ""},
        {"from_basestation_ini", nullptr, "[homestation]\nlatitude=34.55\nlongitude=135.79\n", 0,
         ""},
        {"rizuzez_ini_first", "[homestation]\nlatitude=34.55\nlongitude=135.79\n",
         "[homestation]\nlatitude=51\nlongitude=0\n", 0, ""},
        {"typed_roughly", "[homestation]\nlatitude=34.553\nlongitude=135.787\n", nullptr, 0, ""},
        {"none", nullptr, nullptr, 2, "no station position"},
        {"wrong_station", nullptr, "[homestation]\nlatitude=51\nlongitude=0\n", 2,
         "did not record"},
        {"not_a_latitude", "[homestation]\nlatitude=north\nlongitude=0\n", nullptr, 2,
         "is not a latitude"},
        // As the window writes it on a desktop whose decimal mark is ",".
        {"decimal_comma", "[homestation]\nlatitude=34,55\nlongitude=135,79\n", nullptr, 0, ""},
        {"beyond_the_pole", "[homestation]\nlatitude=95\nlongitude=0\n", nullptr, 2,
         "is not a latitude in decimal degrees (-90 to 90)"},
    };
    for (const Case& c : cases) {
        // Both ini files are removed before each case, so nothing is left over from the one
        // before.
        fs::remove(ini);
        fs::remove(fallback);
        if (c.rizuzezIni) {
            std::ofstream(ini) << c.rizuzezIni;
        }
        if (c.basestationIni) {
            std::ofstream(fallback) << c.basestationIni;
        }
        const CliResult r = run("export", {"--data-dir", folder.string(), "--format", "geojson"});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // For the passing cases said is empty. std::string::find matches an empty string at
        // position 0, so only the status and the feature count are checked.
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
        if (c.status == 0) {
            EXPECT_EQ(json::parse(r.out)["features"].size(), 5u) << c.name;
        }
    }
}

TEST_F(CliExport, CommandLineManners) {
    PlotTable t{};
    const std::string plot = writePlot(t);
    fs::create_directories(dir / "d");
    const std::string d = (dir / "d").string();
    // A base-station line whose file name starts with a dash. It can only be named as a file after
    // "--".
    std::ofstream(dir / "-lines.sbs") << "MSG,3,,,4CA2D6,,,,,,,37000,,,52.1,4.5,,,,,,0\n";
    // 3 << 20 is 3,145,728 bytes of generated binary with no text line in it, to test the refusal
    // of non-text input.
    std::string binary(3 << 20, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<char>((i * 2654435761u) >> 13); // samples: no text line in it
    }
    std::ofstream(dir / "samples.bin", std::ios::binary) << binary;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* out; // at the start of standard output
        const char* err; // in standard error
    };
    const Case cases[] = {
        {"version", {"--version"}, 0, "rizuzez-cli 0.", ""},
        {"short_version", {"-V"}, 0, "rizuzez-cli 0.", ""},
        {"subcommand_version", {"run", "--version"}, 0, "rizuzez-cli 0.", ""},
        {"subcommand_short_version", {"export", "-V"}, 0, "rizuzez-cli 0.", ""},
        {"replay_help", {"replay", "-h"}, 0, "usage: rizuzez-cli replay", ""},
        {"info_help", {"info", "-h"}, 0, "usage: rizuzez-cli info", ""},
        {"export_help", {"export", "-h"}, 0, "usage: rizuzez-cli export", ""},
        {"render_help", {"render", "-h"}, 0, "usage: rizuzez-cli render", ""},
        {"run_help", {"run", "-h"}, 0, "usage: rizuzez-cli run", ""},
        {"serve_help", {"serve", "-h"}, 0, "usage: rizuzez-cli serve", ""},
        {"render_to_standard_output", {"render", "--plot", plot, "-o", "-"}, 0, "\x89PNG", ""},
        {"export_to_standard_output",
         {"export", "--plot", plot, "--lat", "1", "--lon", "1", "--format", "kml", "-o", "-"},
         0,
         "<?xml",
         ""},
        {"double_dash_ends_the_options",
         {"replay", "--lat", "52", "--lon", "4", "--data-dir", d, "--", "-lines.sbs"},
         0,
         "Position messages: 1",
         ""},
        {"system_reason",
         {"info", (dir / "none.dat").string()},
         2,
         "",
         "none.dat: No such file or directory"},
        {"binary_input",
         {"replay", "--lat", "52", "--lon", "4", "--data-dir", d, (dir / "samples.bin").string()},
         0,
         "Position messages: 0",
         "does not look like base-station text"},
    };
    const fs::path cwd = fs::current_path();
    // The loop only uses EXPECT, so it never returns early and the folder is always restored
    // below.
    fs::current_path(dir.path()); // "-lines.sbs" is named relative to the test folder
    for (const Case& c : cases) {
        // The first element of each case's arguments is the subcommand that run places first.
        std::vector<std::string> rest(c.args.begin() + 1, c.args.end());
        const CliResult r = run(c.args.front(), rest);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        // rfind from position 0 tests that standard output starts with the expected text. An empty
        // expectation always matches.
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.name << ": " << r.out.substr(0, 80);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
        if (std::string(c.name).find("help") != std::string::npos) {
            // Every help text must also document a successful exit status.
            EXPECT_NE(r.out.find("Exit status: 0"), std::string::npos) << c.name;
        }
    }
    fs::current_path(cwd);
}

} // namespace
