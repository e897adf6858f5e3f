// Theoretical-range files: strict reading of hostile input, the ring of each band, projection.
// SPDX-License-Identifier: MIT
#include "maps/horizon.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace rizuzez;

namespace {

// Points on a circle of `nm` nautical miles around lat0, lon0, every `step` degrees (a flat
// approximation, good to a fraction of a mile at these ranges).
std::string circleJson(double lat0, double lon0, double nm, int step) {
    // Builds a JSON array of [lat, lon] pairs, one every step degrees of bearing from 0 up to but
    // not including 360, so a step of 5 gives 72 points.
    std::string pts;
    for (int k = 0; k < 360; k += step) {
        // b is the bearing in radians and r the radius in degrees of latitude, at 60 nautical
        // miles to the degree.
        const double b = k * M_PI / 180.0, r = nm / 60.0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s[%.6f,%.6f]", pts.empty() ? "" : ",",
                      lat0 + r * std::cos(b),
                      lon0 + r * std::sin(b) / std::cos(lat0 * M_PI / 180.0));
        pts += buf;
    }
    return "[" + pts + "]";
}

} // namespace

// Numbers may arrive as JSON numbers or as numeric strings, as lon, refraction and the first alt
// show, and keys such as id and alt_requested are passed over without error.
TEST(Horizon, ReadsTheFormatAsServicesWriteIt) {
    const Horizon h = parseHorizon(R"({"id": "ABCD1234", "lat": 52.0, "lon": "4.37",
        "refraction": "0.25", "rings": [
          {"alt": "3048", "alt_requested": "3048", "points": [[52.5, 4.4], [52.0, 5.1], [51.5, 4.3]]},
          {"alt": 12192, "points": [[53.9, 4.37], [52.0, 7.5], [50.1, 4.4], [52.0, 1.2]]}]})");
    ASSERT_TRUE(h.site.has_value());
    EXPECT_EQ(h.site->lat, 52.0);
    EXPECT_EQ(h.site->lon, 4.37);
    ASSERT_EQ(h.rings.size(), 2u);
    EXPECT_EQ(h.rings[0].altMetres, 3048.0);
    EXPECT_EQ(h.rings[1].points.size(), 4u);
    EXPECT_EQ(h.rings[1].points[1].lon, 7.5);
    // Without lat and lon there is no site, yet the rings are still read.
    EXPECT_FALSE(parseHorizon(R"({"rings":[{"alt":0,"points":[[0,0]]}]})").site.has_value());
}

TEST(Horizon, HostileFilesAreRejectedWithOneLine) {
    // One point more than HorizonMaxPoints, since the loop runs up to the bound inclusive.
    const std::string bigRing = R"({"rings":[{"alt":1,"points":[)" + [] {
        std::string s;
        for (std::size_t i = 0; i <= HorizonMaxPoints; ++i) {
            s += i ? ",[1,1]" : "[1,1]";
        }
        return s;
    }() + "]}]}";
    // Likewise HorizonMaxRings plus one rings, each of them valid on its own.
    const std::string manyRings = [] {
        std::string s = R"({"rings":[)";
        for (std::size_t i = 0; i <= HorizonMaxRings; ++i) {
            s += std::string(i ? "," : "") + R"({"alt":1,"points":[[1,1]]})";
        }
        return s + "]}";
    }();
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    };
    // Each case names a phrase the message must contain. A bare NaN or 1e999 is rejected by the
    // JSON reader itself, whereas the same text inside quotes reaches the number check. Rings and
    // points are counted from 1 in the messages.
    const Case cases[] = {
        {"empty", "", "not valid JSON"},
        {"not JSON", "<html>404</html>", "not valid JSON"},
        {"NaN", R"({"rings":[{"alt":NaN,"points":[[1,1]]}]})", "not valid JSON"},
        {"NaN string", R"({"rings":[{"alt":"nan","points":[[1,1]]}]})", "not a finite number"},
        {"infinite string", R"({"rings":[{"alt":"1e999","points":[[1,1]]}]})", "not a number"},
        {"overflow", R"({"rings":[{"alt":1e999,"points":[[1,1]]}]})", "not valid JSON"},
        {"array root", "[1,2]", "not a JSON object"},
        {"no rings", R"({"lat":1,"lon":2})", "no \"rings\" array"},
        {"rings not array", R"({"rings":{"alt":1}})", "no \"rings\" array"},
        {"ring not object", R"({"rings":[[1,2]]})", "ring 1 is not an object"},
        {"alt missing", R"({"rings":[{"points":[[1,1]]}]})", "ring 1 is not an object"},
        {"alt wrong type", R"({"rings":[{"alt":true,"points":[[1,1]]}]})",
         "altitude is not a number"},
        {"alt text", R"({"rings":[{"alt":"3048m","points":[[1,1]]}]})", "altitude is not a number"},
        {"alt negative", R"({"rings":[{"alt":-5,"points":[[1,1]]}]})", "outside 0..100000 m"},
        {"no points", R"({"rings":[{"alt":1,"points":[]}]})", "has no \"points\" array"},
        {"point not pair", R"({"rings":[{"alt":1,"points":[[1,1],[1,2,3]]}]})",
         "ring 1 point 2 is not a [lat, lon] pair"},
        {"point wrong type", R"({"rings":[{"alt":1,"points":[[null,1]]}]})",
         "latitude is not a number"},
        {"latitude out of range", R"({"rings":[{"alt":1,"points":[[90.5,1]]}]})",
         "outside -90..90"},
        {"longitude out of range", R"({"rings":[{"alt":1,"points":[[1,-181]]}]})",
         "outside -90..90"},
        {"site half", R"({"lat":1,"rings":[{"alt":1,"points":[[1,1]]}]})", "not both"},
        {"site out of range", R"({"lat":1,"lon":400,"rings":[{"alt":1,"points":[[1,1]]}]})",
         "the site lies outside"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "nested deeper"},
        {"deep in a ring", R"({"rings":[{"alt":1,"points":[[[[1]],1]]}]})", "nested deeper"},
        {"huge ring", bigRing, "more than 200000 points"},
        {"many rings", manyRings, "more than 64 rings"},
        {"too large", std::string(HorizonMaxFileBytes + 1, ' '), "larger than 32 MB"},
    };
    // Every case must throw HorizonError rather than return, and its message must be a single
    // line.
    for (const Case& c : cases) {
        try {
            parseHorizon(c.text);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const HorizonError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.says), std::string::npos) << c.what << ": " << msg;
            EXPECT_EQ(msg.find('\n'), std::string::npos) << c.what;
        }
    }
}

// loadHorizonFile puts the path and a colon before the parser's message; a missing file, and a
// folder given in place of a file, throw the same error type.
TEST(Horizon, FileErrorsNameTheFile) {
    rizuzez::testing::TempDir dir;
    const std::string path = (dir.path() / "upintheair.json").string();
    rizuzez::testing::writeFile(path, R"({"rings":[{"alt":1,"points":[[1,"x"]]}]})");
    try {
        loadHorizonFile(path);
        FAIL();
    } catch (const HorizonError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": ring 1 point 1 longitude is not a number");
    }
    EXPECT_THROW(loadHorizonFile((dir.path() / "absent.json").string()), HorizonError);
    EXPECT_THROW(loadHorizonFile(dir.str()), HorizonError); // a folder
}

// ringForBand returns an index into h.rings in file order, or -1 when there are none; the last
// column is the all-bands entry. Each band goes to the ring whose altitude is nearest the band's
// upper bound. A tie goes to the higher ring, and a single ring serves every band.
TEST(Horizon, RingOfEachBandIsNearestItsUpperBound) {
    struct Case {
        std::vector<double> alts;
        std::array<int, BandCount + 1> ring; // bands 0..3, all
    };
    const Case cases[] = {
        {{3048, 12192}, {0, 0, 1, 1, 1}}, // 6096 is nearer 3048 than 12192
        {{12192, 3048}, {1, 1, 0, 0, 0}},
        {{3048, 9144}, {0, 1, 1, 1, 1}}, // 6096: a tie, the higher ring
        {{1000}, {0, 0, 0, 0, 0}},
        {{3048, 6096, 9144, 12192}, {0, 1, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        Horizon h;
        for (double a : c.alts) {
            // Only the altitude matters here, so each ring gets one dummy point.
            h.rings.push_back({a, {{0, 0}}});
        }
        for (int b = 0; b <= BandCount; ++b) {
            EXPECT_EQ(ringForBand(h, b), c.ring[b]) << "band " << b << " of " << c.alts.size();
        }
    }
    EXPECT_EQ(ringForBand(Horizon{}, 0), -1);
}

TEST(Horizon, RingsProjectIntoThePolarFrame) {
    const Horizon h = parseHorizon(R"({"lat":48.5,"lon":2.3,"rings":[{"alt":3048,"points":)" +
                                   circleJson(48.5, 2.3, 100.0, 5) + "}]}");
    // projectRing turns each point into a course and distance from the given site, one polar point
    // for each input point.
    const std::vector<PolarPoint> polar = projectRing(h.rings[0], 48.5, 2.3);
    ASSERT_EQ(polar.size(), 72u);
    // remainder folds a course near 360 onto 0, so the north point passes on whichever side of 0
    // it lands.
    EXPECT_NEAR(std::remainder(polar[0].course, 360.0), 0.0, 0.01);
    EXPECT_NEAR(polar[18].course, 90.0, 1.0); // the flat circle is not quite a geodesic one
    // ringRanges gives one range for each bearing; on this closed circle every bearing meets the
    // ring at close to 100 NM.
    const BearingRanges r = ringRanges(polar);
    for (int b = 0; b < BearingCount; ++b) {
        EXPECT_NEAR(r[b], 100.0, 1.0) << b; // chords of 5 degrees sag by 0.1 %
    }
    // A half-reached range, and nothing where the ring does not reach.
    BearingRanges reached;
    reached.fill(50.0);
    // reachFraction compares the reached ranges with the ring's: 50 against 100 everywhere gives
    // 0.5, both over all bearings and over the span given by 23 and 45.
    EXPECT_NEAR(*reachFraction(reached, r), 0.5, 0.01);
    EXPECT_NEAR(*reachFraction(reached, r, 23, 45), 0.5, 0.01);
    // A ring that reaches nowhere leaves nothing to divide by, so no fraction is returned.
    EXPECT_FALSE(reachFraction(reached, BearingRanges{}).has_value());
}

TEST(Horizon, OpenArcLeavesTheRestEmpty) {
    // Three points north-east of the station: only the bearings between them meet the ring.
    const std::vector<PolarPoint> arc = {{30.0, 80.0}, {45.0, 80.0}, {60.0, 80.0}};
    const BearingRanges r = ringRanges(arc);
    // At bearing 45 the middle point lies exactly on the ring, and at 31 the chord from 30 to 45
    // sags just below 80. Bearings 29 and 200 lie outside the arc and stay 0, because an open arc
    // is not closed back to its first point.
    EXPECT_NEAR(r[45], 80.0, 1e-9);
    EXPECT_GT(r[31], 70.0);
    EXPECT_EQ(r[200], 0.0);
    EXPECT_EQ(r[29], 0.0);
}
