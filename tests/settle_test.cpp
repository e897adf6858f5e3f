// The decoder settling positions from estimates against the decoder computing every one exactly.
// SPDX-License-Identifier: MIT
#include "feed/decoder.h"
#include "support/destination.h"
#include "support/fakeclock.h"
#include "support/files.h"
#include "support/samples.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace rizuzez;
using namespace rizuzez::testing;

namespace {

struct Calls final : FeedSink {
    int recorded = 0, raised = 0;
    void positionRecorded() override { ++recorded; }
    void furthestContactChanged() override { ++raised; }
};

struct Outcome {
    Coverage coverage;
    Calls calls;
    std::int32_t total = 0, ignored = 0;
    std::string log;
};

struct Station {
    const char* name;
    double lat, lon;
};

const Station Stations[] = {
    {"japan", 34.55, 135.79}, {"europe", 52.0, 4.37},      {"antimeridian", -17.7, 179.99},
    {"arctic", 89.9, -20.0},  {"equator", 0.0001, 0.0001}, {"south", -77.85, 166.67},
};

// Position lines around the station where the decisions are closest: bearings within a hair
// of a half degree, nearly due north or south, next to the station and its antipode, ranges
// spread over every decade, altitudes at and beyond the band limits, numbers in every form.
std::vector<std::string> positionLines(const Station& s, std::mt19937_64& rng, int count) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double alts[] = {-10000.0, -9999.5,  0.0,     9999.9,  10000.0, 19999.0,
                           20000.0,  29999.99, 30000.0, 39999.0, 40000.0, 1e9};
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        long double course = unit(rng) * 360.0;
        const int kind = static_cast<int>(rng() % 5);
        if (kind == 1) {
            course =
                std::floor(course) + 0.5L + (unit(rng) - 0.5) * std::pow(10.0, -6 - 7 * unit(rng));
        } else if (kind == 2) {
            course = (rng() & 1 ? 180.0L : 360.0L) +
                     (unit(rng) - 0.5) * std::pow(10.0, -3 - 7 * unit(rng));
        }
        long double dist = std::pow(10.0, -7 + 7.5 * unit(rng)); // radians, up to beyond pi
        if (kind == 3) {
            dist = 3.141592653589793238L - std::pow(10.0, -8 + 6 * unit(rng));
        }
        const LatLon to = destination(s.lat, s.lon, course, dist);
        double lat = to.lat, lon = to.lon;
        if (kind == 4) { // the precision of a real feed: five decimals
            lat = std::round(lat * 1e5) / 1e5;
            lon = std::round(lon * 1e5) / 1e5;
        }
        char line[256];
        std::snprintf(line, sizeof line,
                      "MSG,3,1,1,%06X,1,2026/12/11,11:41:50.601,2026/12/"
                      "11,11:41:50.638,,%.10g,,,%.17g,%.17g,,,,,,0",
                      static_cast<unsigned>(rng() % 0xFFFFFF), alts[rng() % std::size(alts)], lat,
                      lon);
        lines.emplace_back(line);
        if (rng() % 8 == 0) { // the same position again: equal distances
            lines.emplace_back(line);
        }
    }
    return lines;
}

Outcome decode(const std::vector<std::string>& lines, const Station& s, double filter, bool log,
               bool estimateFirst, const fs::path& dir) {
    static const HandClock clock(LocalDateTime{2026, 12, 11, 12, 0, 0, 0});
    Outcome r;
    Decoder d(r.coverage);
    d.setHome(s.lat, s.lon);
    d.filterRange = filter;
    d.setClock(&clock);
    d.setSink(&r.calls);
    d.estimateFirst = estimateFirst;
    const fs::path logPath = dir / (estimateFirst ? "estimated.log" : "exact.log");
    fs::remove(logPath);
    if (log) {
        d.logIgnored = true;
        d.ignoredLog = logPath.string();
    }
    for (const std::string& line : lines) {
        d.processChunk(line);
        d.processChunk("\r\n");
    }
    r.total = d.totalMsgs;
    r.ignored = d.ignoredMsgs;
    if (log) {
        r.log = readFile(logPath);
    }
    return r;
}

class Settling : public ::testing::TestWithParam<Station> {};

// Filters at NEVER, at exactly the distance of one of the positions and a hair either side of
// it, with and without the ignored log: tables, furthest contact, its texts, counters, hooks
// and log all equal those of the exact computation.
TEST_P(Settling, MatchesTheExactComputation) {
    const Station& s = GetParam();
    std::mt19937_64 rng(std::hash<std::string>{}(s.name));
    const std::vector<std::string> lines = positionLines(s, rng, samplesToRun(25000));
    const TempDir dir;

    Coverage probe;
    Decoder exact(probe);
    exact.setHome(s.lat, s.lon);
    exact.estimateFirst = false;
    std::vector<double> filters = {999.0};
    for (int i = 0; i < 3; ++i) { // the exact distance of a position as the filter
        const std::string& line = lines[static_cast<std::size_t>(rng() % lines.size())];
        probe = Coverage{};
        exact.decodeLine(line);
        filters.push_back(probe.furthest.distance);
    }
    filters.push_back(std::nextafter(filters[1], 0.0));
    filters.push_back(std::nextafter(filters[1], 1e9));

    for (const double filter : filters) {
        for (const bool log : {false, true}) {
            if (log && filter == 999.0) {
                continue; // logs nothing worth comparing
            }
            SCOPED_TRACE(::testing::Message() << "filter " << filter << (log ? ", log" : ""));
            const Outcome want = decode(lines, s, filter, log, false, dir.path());
            const Outcome got = decode(lines, s, filter, log, true, dir.path());
            EXPECT_EQ(std::memcmp(&want.coverage.table, &got.coverage.table, sizeof(PlotTable)), 0);
            EXPECT_EQ(std::memcmp(&want.coverage.furthest, &got.coverage.furthest,
                                  sizeof(FurthestContact)),
                      0);
            EXPECT_EQ(want.coverage.texts, got.coverage.texts);
            EXPECT_EQ(want.total, got.total);
            EXPECT_EQ(want.ignored, got.ignored);
            EXPECT_EQ(want.calls.recorded, got.calls.recorded);
            EXPECT_EQ(want.calls.raised, got.calls.raised);
            EXPECT_EQ(want.log, got.log);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Feed, Settling, ::testing::ValuesIn(Stations),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
