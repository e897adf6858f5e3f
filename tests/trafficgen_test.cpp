// The traffic generator: what the real decoder makes of its lines, their format and its
// determinism.
// SPDX-License-Identifier: MIT
#include "feed/decoder.h"
#include "feed/sbsreplay.h"
#include "feed/trafficgen.h"
#include "geodesy/trigo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace rizuzez;

namespace {

// Splits on every comma and keeps empty fields; a line without a comma yields one field, and a
// full BaseStation line yields 22.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const auto comma = line.find(',', start);
        f.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) {
            return f;
        }
        start = comma + 1;
    }
}

struct HomeCase {
    const char* name;
    double lat, lon;
};

// Mid-latitudes, the antimeridian, the far north and the equator on the prime meridian.
const HomeCase Homes[] = {
    {"amsterdam", 52.3, 4.76},
    {"antimeridian_south", -41.3, 179.6},
    {"svalbard", 78.2, 15.6},
    {"gulf_of_guinea", 0.2, 0.1},
};

class GeneratedTraffic : public testing::TestWithParam<HomeCase> {};

// Five minutes of traffic through the real decoder: positions in every altitude band, all
// around the station and never beyond 250 NM.
TEST_P(GeneratedTraffic, DecodesIntoCoverageAllAround) {
    // Generator and decoder share the home position; the fixed seed 42 makes each run produce the
    // same traffic.
    const HomeCase& h = GetParam();
    TrafficConfig config;
    config.homeLat = h.lat;
    config.homeLon = h.lon;
    config.seed = 42;
    TrafficGenerator gen(config);
    Coverage cov;
    Decoder dec(cov);
    dec.setHome(h.lat, h.lon);
    std::string line;
    std::int64_t t = 0;
    int positions = 0;
    double furthest = 0;
    // next returns the line's time in milliseconds from the start, so the loop covers five minutes
    // of traffic time; its last line may fall just past that.
    while (t < 300'000) {
        t = gen.next(line);
        dec.decodeLine(line);
        // Only type 3 lines carry positions. Zero-based fields 14 and 15 are latitude and
        // longitude, and both are empty when the line has no position.
        if (line.compare(0, 6, "MSG,3,") != 0) {
            continue;
        }
        const auto f = fields(line);
        if (!f[14].empty()) {
            ++positions;
            const DistCourse dc =
                distanceAndCourse(h.lat, h.lon, std::atof(f[14].c_str()), std::atof(f[15].c_str()));
            ASSERT_LE(dc.distance, TrafficGenerator::MaxRangeNm) << line;
            furthest = std::max(furthest, dc.distance);
        }
    }
    // Positions have to reach beyond 200 NM, so the generator uses most of its range.
    EXPECT_GT(furthest, 200.0);
    EXPECT_LE(cov.furthest.distance, TrafficGenerator::MaxRangeNm);
    int anyBand = 0;
    // Counts the bearings that hold a position in at least one altitude band.
    for (int i = 0; i < BearingCount; ++i) {
        bool any = false;
        for (int b = 0; b < BandCount; ++b) {
            any |= cov.table[b][i].distance > 0;
        }
        anyBand += any;
    }
    EXPECT_GE(anyBand, 300) << "bearings with a position in some band";
    for (int b = 0; b < BandCount; ++b) {
        int filled = 0;
        for (const PlotCell& c : cov.table[b]) {
            filled += c.distance > 0;
            EXPECT_LE(c.distance, TrafficGenerator::MaxRangeNm);
        }
        // Each band needs at least 90 bearings with a distance.
        EXPECT_GE(filled, 90) << "band " << b;
    }
    // Every position line reached the decoder as a position message.
    EXPECT_GE(dec.totalMsgs, positions);
    EXPECT_EQ(dec.ignoredMsgs, 0);
}

// Each instance is named after its home, as in
// Table/GeneratedTraffic.DecodesIntoCoverageAllAround/svalbard.
INSTANTIATE_TEST_SUITE_P(Table, GeneratedTraffic, testing::ValuesIn(Homes),
                         [](const auto& p) { return std::string(p.param.name); });

// The shape of every line, by transmission type, as dump1090 writes BaseStation output.
TEST(GeneratedLines, HaveTheBaseStationFormat) {
    // Per transmission type, the fields that follow the logged time. Positions carry exactly five
    // decimals, or both fields stay empty.
    static const std::map<std::string, std::regex> bodies = {
        {"1", std::regex(R"(^[A-Z0-9 ]{8},,,,,,,,,,,0$)")},
        {"3", std::regex(R"(^,-?\d+,,,(-?\d+\.\d{5},-?\d+\.\d{5}|,),,,,,,0$)")},
        {"4", std::regex(R"(^,,\d+,\d+,,,-?\d+,,,,,0$)")},
        {"5", std::regex(R"(^,-?\d+,,,,,,,0,,0,0$)")},
        {"6", std::regex(R"(^,,,,,,,[0-7]{4},0,0,0,0$)")},
        {"7", std::regex(R"(^,-?\d+,,,,,,,,,,0$)")},
        {"8", std::regex(R"(^,,,,,,,,,,,0$)")},
    };
    // Captures the type, the hex ID, the generated date and time, the logged date and time, and
    // the rest of the line as group 7 for the body patterns.
    const std::regex head(
        R"(^MSG,([1345678]),1,1,([0-9A-F]{6}),1,(\d{4}/\d\d/\d\d),(\d\d:\d\d:\d\d\.\d{3}),(\d{4}/\d\d/\d\d),(\d\d:\d\d:\d\d\.\d{3}),(.*)$)");
    TrafficConfig config;
    config.homeLat = 47.0;
    config.homeLon = -1.6;
    config.startMs = 1'714'557'600'000; // 2024/05/01 10:00:00.000
    TrafficGenerator gen(config);
    std::map<std::string, int> perType;
    std::map<std::string, std::string> callsignOf;
    std::string line;
    std::int64_t last = 0;
    for (int i = 0; i < 20'000; ++i) {
        const std::int64_t t = gen.next(line);
        // Times never go backwards.
        ASSERT_GE(t, last);
        last = t;
        ASSERT_EQ(fields(line).size(), 22u) << line;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, head)) << line;
        ASSERT_TRUE(std::regex_match(m[7].str(), bodies.at(m[1].str()))) << line;
        // The generated date and time have to decode to the configured start plus the time next
        // returned.
        EXPECT_EQ(parseSbsDateTime(m[3].str(), m[4].str()), config.startMs + t) << line;
        ++perType[m[1].str()];
        const auto f = fields(line);
        if (f[1] == "1") {
            // One Mode-S ID, one aircraft: its callsign never changes.
            const auto [it, added] = callsignOf.emplace(f[4], f[10]);
            EXPECT_EQ(it->second, f[10]) << f[4];
        }
        if (!f[11].empty()) {
            const int alt = std::atoi(f[11].c_str());
            // Altitude lies in 500 to 45000 ft, in steps of 25.
            EXPECT_TRUE(alt >= 500 && alt <= 45000 && alt % 25 == 0) << line;
        }
        if (f[1] == "4") {
            const int speed = std::atoi(f[12].c_str()), track = std::atoi(f[13].c_str());
            EXPECT_TRUE(speed >= 90 && speed <= 520 && track >= 0 && track < 360) << line;
            // Field 16, the vertical rate, is a multiple of 64.
            EXPECT_EQ(std::atoi(f[16].c_str()) % 64, 0) << line;
        }
    }
    // A realistic mix: position and velocity squitters lead, every type is present.
    for (const char* t : {"1", "3", "4", "5", "6", "7", "8"}) {
        EXPECT_GT(perType[t], 100) << "MSG," << t;
    }
    EXPECT_GT(perType["3"], perType["5"]);
    EXPECT_GT(perType["4"], perType["1"] * 5);
    // A few hundred lines per second of traffic time.
    const double perSecond = 20'000.0 * 1000.0 / static_cast<double>(last);
    EXPECT_GT(perSecond, 150.0);
    EXPECT_LT(perSecond, 800.0);
}

// Aircraft come and go: new Mode-S IDs appear late, early ones fall silent, the number in
// the air stays at what was asked for.
TEST(GeneratedLines, AircraftEnterAndLeave) {
    TrafficConfig config;
    config.homeLat = 37.5;
    config.homeLon = 15.07;
    config.aircraft = 20;
    TrafficGenerator gen(config);
    // For each hex ID, the times of the first and last lines that carry it.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> seen; // first, last line
    std::string line;
    std::int64_t t = 0;
    const std::int64_t end = 1'200'000; // 20 minutes
    while (t < end) {
        t = gen.next(line);
        const std::string id = fields(line)[4];
        auto [it, added] = seen.emplace(id, std::make_pair(t, t));
        it->second.second = t;
    }
    int entered = 0, left = 0;
    for (const auto& [id, span] : seen) {
        // Entered means first heard after the first five minutes; left means last heard more than
        // five minutes before the end.
        entered += span.first > 300'000;
        left += span.second < end - 300'000;
    }
    EXPECT_GE(entered, 5);
    EXPECT_GE(left, 5);
    EXPECT_GE(gen.aircraftSeen(), seen.size());
    int airborne = 0;
    for (const auto& [id, span] : seen) {
        // Aircraft heard in the last 20 seconds count as in the air; with 20 asked for, the
        // tolerance is 20 / 5 = 4.
        airborne += span.second > end - 20'000;
    }
    EXPECT_NEAR(airborne, config.aircraft, config.aircraft / 5);
}

struct SeedCase {
    const char* name;
    std::uint64_t seedA, seedB;
    bool same;
};

const SeedCase SeedCases[] = {
    {"same_seed_same_lines", 7, 7, true},
    {"other_seed_other_lines", 7, 8, false},
};

class Seeds : public testing::TestWithParam<SeedCase> {};

TEST_P(Seeds, DecideTheTraffic) {
    const SeedCase& c = GetParam();
    TrafficConfig a, b;
    a.homeLat = b.homeLat = 52.3;
    a.homeLon = b.homeLon = 4.76;
    a.seed = c.seedA;
    b.seed = c.seedB;
    TrafficGenerator ga(a), gb(b);
    std::string la, lb;
    int equal = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::int64_t ta = ga.next(la), tb = gb.next(lb);
        // A line counts as equal only when both its text and its time match the other generator's.
        equal += la == lb && ta == tb;
    }
    if (c.same) {
        EXPECT_EQ(equal, 5000);
    } else {
        // Different seeds may agree on a few lines by chance, but fewer than 1 in 100.
        EXPECT_LT(equal, 50);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Seeds, testing::ValuesIn(SeedCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
