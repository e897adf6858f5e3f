// Merge, compare, history and the theoretical range through the built rizuzez-cli on real
// captures and files in a temporary folder.
// SPDX-License-Identifier: MIT
#include "coverage/plotdata.h"
#include "display/comparisonplot.h"
#include "display/svgcanvas.h"
#include "support/cliprocess.h"
#include "support/destination.h"
#include "support/files.h"
#include "support/sharedcapture.h"
#include "support/tempdir.h"

#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sys/wait.h>

using namespace rizuzez;
using rizuzez::testing::captureAtHand;
using rizuzez::testing::readFile;
using rizuzez::testing::TempDir;
using rizuzez::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// The tool run to its end, its output files kept in the test's folder.
rizuzez::testing::CliResult runCli(const TempDir& dir, const std::vector<std::string>& args) {
    return rizuzez::testing::runCli(args, dir.path());
}

// The real captures with the station positions samples/NOTICE.md and ../shared/data/README.md
// give.
struct Capture {
    // Coordinates stay text because they go unchanged into the --lat and --lon arguments.
    const char* path;
    const char* lat;
    const char* lon;
};
// The merge test skips any capture that captureAtHand does not find, so a missing shared file does
// not fail it.
const Capture Captures[] = {
    {RIZUZEZ_SAMPLES "/japan_2h.sbs", "34.55", "135.79"},
    {RIZUZEZ_SHARED_DATA "/sbs_pymodes_406B90_replay.txt", "52.00", "4.37"},
    {RIZUZEZ_SHARED_DATA "/sbs_dlozeve_adsb.csv", "48.50", "2.30"},
    {RIZUZEZ_SHARED_DATA "/sbs_xenotech81_adsb_message_stream.txt", "47.16", "-1.61"},
    {RIZUZEZ_SAMPLES "/modes1_sicily.sbs", "37.50", "15.07"},
};

// Cuts text into pieces after the line breaks nearest the given fractions of its lines.
std::vector<std::string> splitLines(const std::string& text, const std::vector<double>& at) {
    // Each offset is just past a '\n', so every cut lands at the start of a line and no line is
    // split between two parts.
    std::vector<std::size_t> breaks;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            breaks.push_back(i + 1);
        }
    }
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (double f : at) {
        // The fraction picks the break at index f × (breaks − 1), truncated: with 11 breaks, 0.5
        // picks index 5, the end of the sixth line, and 0.0 the end of the first. The fractions
        // must not decrease and the text must hold a line break.
        const std::size_t to =
            breaks[static_cast<std::size_t>(f * static_cast<double>(breaks.size() - 1))];
        parts.push_back(text.substr(from, to - from));
        from = to;
    }
    // Whatever follows the last cut is the final part, so n fractions give n + 1 parts.
    parts.push_back(text.substr(from));
    return parts;
}

// The table's raw bytes, as a .dat file holds them, so file contents can be compared with whole
// strings.
std::string tableBytes(const PlotTable& t) {
    return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

// One plot set is three files named base.dat, base.max and base.hex; the hex list gets a CRLF line
// ending.
void writeSet(const fs::path& base, const PlotTable& t, const FurthestContact& m,
              const std::string& hex) {
    writeFile(base.string() + ".dat", tableBytes(t));
    writeFile(base.string() + ".max", std::string(reinterpret_cast<const char*>(&m), sizeof m));
    writeFile(base.string() + ".hex", hex + "\r\n");
}

// A circle of nm nautical miles, nm / 60 degrees of latitude (60 NM is 1 degree), one point every
// 3 degrees, 120 in all. The longitude offset is divided by cos(lat) so the circle stays round on
// the ground. The first ring's alt is the string "3048" and the second's the number 12192, so both
// forms are read.
std::string upInTheAir(double lat, double lon, double nm) {
    std::string pts;
    for (int k = 0; k < 360; k += 3) {
        // Bearing b counts from north: cos gives the northward offset and sin the eastward one.
        const double b = k * M_PI / 180.0, r = nm / 60.0;
        pts += (pts.empty() ? "[" : ",[") + std::to_string(lat + r * std::cos(b)) + "," +
               std::to_string(lon + r * std::sin(b) / std::cos(lat * M_PI / 180.0)) + "]";
    }
    return R"({"id":"T","lat":)" + std::to_string(lat) + R"(,"lon":)" + std::to_string(lon) +
           R"(,"rings":[{"alt":"3048","points":[)" + pts + R"(]},{"alt":12192,"points":[)" + pts +
           "]}]}";
}

bool hasColour(const QImage& image, Rgb c) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qRgb sets full alpha, so only an opaque pixel of exactly that colour counts.
            if (image.pixel(x, y) == qRgb(c.r, c.g, c.b)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Each capture is replayed whole, then cut into parts that are replayed into folders of their own
// and merged; the merged files must equal the whole replay's rizuzez1 files byte for byte.
TEST(CliMerge, PartsOfACaptureMergeToTheWholeReplay) {
    TempDir dir;
    for (const Capture& c : Captures) {
        if (!captureAtHand(c.path)) {
            continue;
        }
        const std::string file = fs::path(c.path).filename().string();
        const std::string text = readFile(c.path);
        const fs::path whole = dir.path() / file / "whole";
        fs::create_directories(whole);
        ASSERT_EQ(runCli(dir, {"replay", "--lat", c.lat, "--lon", c.lon, "--data-dir",
                               whole.string(), c.path})
                      .status,
                  0);
        // 0.0 cuts after the first line, 0.9 leaves a short tail, and {0.25, 0.75} gives three
        // parts.
        for (const std::vector<double>& at :
             std::vector<std::vector<double>>{{0.0}, {1.0 / 3}, {0.5}, {0.9}, {0.25, 0.75}}) {
            const std::vector<std::string> parts = splitLines(text, at);
            std::vector<std::string> args = {"merge", "-o",
                                             (dir.path() / file / "merged").string()};
            for (std::size_t p = 0; p < parts.size(); ++p) {
                const fs::path folder = dir.path() / file / ("part" + std::to_string(p));
                // Emptied first, so a part folder from the previous split leaves no files behind.
                fs::remove_all(folder);
                fs::create_directories(folder);
                writeFile(folder / "part.sbs", parts[p]);
                ASSERT_EQ(runCli(dir, {"replay", "--lat", c.lat, "--lon", c.lon, "--data-dir",
                                       folder.string(), (folder / "part.sbs").string()})
                              .status,
                          0);
                args.push_back(folder.string());
            }
            const auto merged = runCli(dir, args);
            ASSERT_EQ(merged.status, 0) << merged.err;
            for (const char* ext : {".dat", ".max", ".hex"}) {
                EXPECT_EQ(readFile(dir.path() / file / (std::string("merged") + ext)),
                          readFile(whole / (std::string("rizuzez1") + ext)))
                    << file << " split at " << at.front() << ", " << ext;
            }
        }
    }
}

TEST(CliMerge, EarlierInputWinsTiesAndKeepsClearedPositions) {
    TempDir dir;
    PlotTable first{}, second{};
    // A cell is distance, latitude and longitude; this one has distance 0 but keeps a position,
    // which the merge must keep too.
    first[0][10] = {0.0, 51.5, 7.5}; // cleared: distance 0, position kept
    first[1][20] = {80.0, 52.0, 8.0};
    second[1][20] = {80.0, 53.0, 9.0}; // a tie: the first keeps its position
    second[2][30] = {90.0, 54.0, 10.0};
    // Both furthest contacts have the same first value, 90.0; the expected out.max is one.max, the
    // earlier input.
    writeSet(dir.path() / "one", first, {90.0, 20.4, 52.0, 8.0, 15000.0}, "AAAAAA");
    writeSet(dir.path() / "two", second, {90.0, 30.1, 54.0, 10.0, 25000.0}, "BBBBBB");
    // one.dat and two.max each name a whole set by its base; -o out.dat names the output set out.
    const auto r =
        runCli(dir, {"merge", "-o", (dir.path() / "out.dat").string(),
                     (dir.path() / "one.dat").string(), (dir.path() / "two.max").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Expected: every cell of first, plus the only cell that second alone fills.
    PlotTable want = first;
    want[2][30] = second[2][30];
    EXPECT_EQ(readFile(dir.path() / "out.dat"), tableBytes(want));
    EXPECT_EQ(readFile(dir.path() / "out.max"), readFile(dir.path() / "one.max"));
    EXPECT_EQ(readFile(dir.path() / "out.hex"), "AAAAAA\r\n");
}

TEST(CliMerge, BadInputsWriteNothing) {
    TempDir dir;
    writeSet(dir.path() / "good", PlotTable{}, {}, "");
    writeFile(dir.path() / "short.dat", "short");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::string out = (dir.path() / "out").string();
    const std::string good = (dir.path() / "good.dat").string();
    // Missing files and usage errors give status 2, a damaged file status 1.
    for (const Case& c :
         {Case{{"merge", "-o", out, good, (dir.path() / "absent").string()}, 2, "no plot"},
          {{"merge", "-o", out, good, (dir.path() / "short.dat").string()},
           1,
           "short.dat is damaged"},
          {{"merge", good}, 2, "-o OUT is required"},
          {{"merge", "-o", out}, 2, "no input plot"}}) {
        const auto r = runCli(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Exactly one newline: each refusal is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // No case may leave a partial output set.
        EXPECT_FALSE(fs::exists(out + ".dat"));
    }
}

TEST(CliCompare, FiguresPictureAndMap) {
    TempDir dir;
    PlotTable before{}, after{};
    // Band 3 goes from 100 NM on every bearing to 130 on bearings below 180 and 70 on the rest, so
    // the east half gains 30 NM and the west half loses 30.
    for (int i = 0; i < BearingCount; ++i) {
        before[3][i] = {100.0, 48.5 + i * 1e-3, 2.3};
        after[3][i] = {i < 180 ? 130.0 : 70.0, 48.6, 2.4}; // better east, worse west
    }
    writeSet(dir.path() / "data" / "rizuzez1.2024-05-01", before, {}, "");
    writeSet(dir.path() / "data" / "rizuzez1.2024-05-02.13-00", after, {}, "");
    const std::string data = (dir.path() / "data").string();
    // The same set named two ways, by its date and by its base name; comparing it with itself must
    // show no change in any band.
    const auto self =
        runCli(dir, {"compare", "--data-dir", data, "--json", "2024-05-01", "rizuzez1.2024-05-01"});
    ASSERT_EQ(self.status, 0) << self.err;
    const nlohmann::json selfFigures = nlohmann::json::parse(self.out);
    for (const nlohmann::json& b : selfFigures["bands"]) {
        EXPECT_EQ(b["gained"], 0);
        EXPECT_EQ(b["lost"], 0);
        EXPECT_EQ(b["area_change_km2"], 0.0);
    }

    const std::string png = (dir.path() / "cmp.png").string();
    const std::string geo = (dir.path() / "cmp.geojson").string();
    const auto r = runCli(dir, {"compare", "--data-dir", data, "--band", "3", "--render", png,
                                "--range", "180", "--geojson", geo, "--lat", "48.5", "--lon", "2.3",
                                "2024-05-01", "2024-05-02.13-00"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Half the bearings at +30 NM and half at −30 give a mean of 0; every bearing is filled in
    // both, so nothing is gained or lost.
    EXPECT_NE(r.out.find("Band 3 (30,000 ft and above): A 360 bearings, B 360; gained 0, lost 0; "
                         "over 360 common: median +0.0 NM, mean +0.0 NM"),
              std::string::npos)
        << r.out;
    // The east sector covers 45 bearings in both sets, every one 30 NM better.
    EXPECT_NE(r.out.find("  E        45   45       0     0    +30.0    +30.0"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  W        45   45       0     0    -30.0    -30.0"), std::string::npos)
        << r.out;
    const QImage image(QString::fromStdString(png), "PNG");
    ASSERT_FALSE(image.isNull());
    // A 360-pixel square for the plot with the legend strip below it.
    EXPECT_EQ(image.size(), QSize(360, 360 + CompareLegendHeight));
    for (const Rgb c : {CompareGain, CompareLoss, CompareOutlineA, CompareOutlineB}) {
        EXPECT_TRUE(hasColour(image, c)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
    // Gains east of the centre, losses west.
    EXPECT_EQ(image.pixel(180 + 115, 180), qRgb(CompareGain.r, CompareGain.g, CompareGain.b));
    EXPECT_EQ(image.pixel(180 - 85, 180), qRgb(CompareLoss.r, CompareLoss.g, CompareLoss.b));
    const nlohmann::json map = nlohmann::json::parse(readFile(geo));
    EXPECT_EQ(map["features"].size(), 4u); // a, b, one gain, one loss

    // An unknown plot name is a usage error, status 2.
    const auto missing = runCli(dir, {"compare", "--data-dir", data, "2024-05-01", "nope"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no plot 'nope'"), std::string::npos) << missing.err;

    fs::remove(geo);
    // Latitude 148.5 is outside −90..90; the refusal must come before the GeoJSON file is written.
    const auto offEarth = runCli(dir, {"compare", "--data-dir", data, "--geojson", geo, "--lat",
                                       "148.5", "--lon", "2.3", "2024-05-01", "2024-05-02.13-00"});
    EXPECT_EQ(offEarth.status, 2);
    EXPECT_NE(offEarth.err.find("the station latitude '148.5' from --lat/--lon is not a latitude"),
              std::string::npos)
        << offEarth.err;
    EXPECT_FALSE(fs::exists(geo));
}

TEST(CliHistory, ListCsvAndChart) {
    TempDir dir;
    PlotTable t{};
    // The same table is reused, so the set written second (05-01) holds this cell and the one
    // added next: two cells, the furthest at 180 NM.
    t[2][90] = {150.0, 0, 0};
    writeSet(dir.path() / "rizuzez1.2024-05-02.06-00", t, {}, "");
    t[2][91] = {180.0, 0, 0};
    writeSet(dir.path() / "rizuzez1.2024-05-01", t, {}, "");
    const std::string chart = (dir.path() / "chart.png").string();
    const auto r = runCli(dir, {"history", "--data-dir", dir.str(), "--csv", "--chart", chart});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The dated 05-01 set is listed before the timed 05-02 one.
    EXPECT_NE(r.out.find("\nrizuzez1.2024-05-01,2024-05-01,,yes,0,0,2,0,2,0.0,0.0,180.0,0.0,"
                         "180.0\nrizuzez1.2024-05-02.06-00,"),
              std::string::npos)
        << r.out;
    const QImage image(QString::fromStdString(chart), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(900, 500));
    EXPECT_TRUE(hasColour(image, Rgb{255, 255, 255}));

    // A folder that does not exist is no error: status 0 with a message saying there is nothing to
    // list.
    const auto empty = runCli(dir, {"history", "--data-dir", (dir.path() / "none").string()});
    EXPECT_EQ(empty.status, 0);
    EXPECT_NE(empty.out.find("No dated or timed plot sets"), std::string::npos);
}

TEST(CliHorizon, RingsOnEveryOutputAndDamagedFilesRefused) {
    TempDir dir;
    PlotTable t{};
    // Every cell of band 0 lies 30 NM from the station, half the 60 NM ring written below, hence
    // the 50% that info reports.
    for (int i = 0; i < BearingCount; ++i) {
        // 30 NM out on every bearing, so the cells fit the station they were recorded from
        const auto p = rizuzez::testing::destination(
            48.5, 2.3, i, 30.0L / 60.0L * 3.14159265358979323846L / 180.0L);
        t[0][i] = {30.0, p.lat, p.lon};
    }
    writeSet(dir.path() / "data" / "rizuzez1", t, {}, "");
    const std::string data = (dir.path() / "data").string();
    const std::string good = (dir.path() / "upintheair.json").string();
    writeFile(good, upInTheAir(48.5, 2.3, 60.0));

    const auto info = runCli(dir, {"info", "--horizon", good, data + "/rizuzez1.dat"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Band 0 of the theoretical range (ring at 3048 m): 50%; N 50%"),
              std::string::npos)
        << info.out;

    const std::string png = (dir.path() / "r.png").string();
    const auto render = runCli(dir, {"render", "--data-dir", data, "--band", "0", "--range", "60",
                                     "--horizon", good, "-o", png});
    ASSERT_EQ(render.status, 0) << render.err;
    const QImage image(QString::fromStdString(png), "PNG");
    EXPECT_TRUE(hasColour(image, horizonColour(0)));

    // The SVG draws the same ring on the same plot.
    const std::string svg = (dir.path() / "r.svg").string();
    const auto vector = runCli(dir, {"render", "--data-dir", data, "--band", "0", "--range", "60",
                                     "--horizon", good, "-o", svg});
    ASSERT_EQ(vector.status, 0) << vector.err;
    // The ring built in-process the way the tool should build it: band 0's ring projected from the
    // station.
    const Horizon h = loadHorizonFile(good);
    const std::vector<PolarPoint> ring = projectRing(h.rings[ringForBand(h, 0)], 48.5, 2.3);
    EXPECT_EQ(readFile(svg), radarPlotSvg(t, 60, 0, &ring));
    // The ring must change the SVG, or the equality above would prove nothing.
    EXPECT_NE(readFile(svg), radarPlotSvg(t, 60, 0));

    const auto geo = runCli(dir, {"export", "--data-dir", data, "--lat", "48.5", "--lon", "2.3",
                                  "--format", "geojson", "--horizon", good});
    ASSERT_EQ(geo.status, 0) << geo.err;
    const nlohmann::json features = nlohmann::json::parse(geo.out)["features"];
    // The last feature is the ring, a LineString carrying the 12192 m altitude.
    EXPECT_EQ(features.back()["geometry"]["type"], "LineString");
    EXPECT_EQ(features.back()["properties"]["altitudeM"], 12192.0);

    const std::string bad = (dir.path() / "bad.json").string();
    // The second coordinate of the only point is a string, so every command that takes --horizon
    // must refuse the file.
    writeFile(bad, R"({"rings":[{"alt":3048,"points":[[48.5,"east"]]}]})");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", "--data-dir", data, "--horizon", bad, "--lat", "1",
                                   "--lon", "2", "-o", (dir.path() / "x.png").string()},
          {"info", "--horizon", bad, "--lat", "1", "--lon", "2", data + "/rizuzez1.dat"},
          {"compare", "--horizon", bad, "--lat", "1", "--lon", "2", data, data},
          {"export", "--data-dir", data, "--lat", "1", "--lon", "2", "--format", "kml", "--horizon",
           bad}}) {
        const auto r = runCli(dir, args);
        EXPECT_EQ(r.status, 1) << args[0];
        // Ring and point are counted from 1 in the message.
        EXPECT_EQ(r.err, "rizuzez-cli " + args[0] + ": theoretical range " + bad +
                             ": ring 1 point 1 longitude is not a number\n");
    }
    // The refused render leaves no image behind.
    EXPECT_FALSE(fs::exists(dir.path() / "x.png"));
}
