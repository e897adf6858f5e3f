// Fuzzes the decoder's estimated path against its exact one: the same lines, the same bytes.
//
// Input: the fuzzer's choices (station, filter, separator, log) come from the end of the
// input, the feed is the rest; position lines built around the station from fuzzed numbers
// are appended so that every run reaches the geodesy with nearby, far, polar and
// half-degree positions. Both decoders must leave identical tables, furthest contacts,
// texts, counters, hook calls and ignored logs.
// SPDX-License-Identifier: MIT
#include "base/clock.h"
#include "feed/decoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace rizuzez;

namespace {

#define require(ok) ((ok) ? void() : broken(#ok, __LINE__))
[[noreturn]] void broken(const char* what, int line) {
    std::fprintf(stderr, "paths differ at line %d: %s\n", line, what);
    std::abort();
}

struct FixedClock final : Clock {
    LocalDateTime now() const override { return LocalDateTime{2026, 12, 11, 12, 0, 0, 0}; }
};

struct Calls final : FeedSink {
    int recorded = 0, raised = 0;
    void positionRecorded() override { ++recorded; }
    void furthestContactChanged() override { ++raised; }
};

std::string readAndRemove(const std::string& path) {
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
            out.append(buf, n);
        }
        std::fclose(f);
    }
    std::remove(path.c_str());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static const double Stations[][2] = {{52.0, 4.37},  {34.55, 135.79},  {-33.9, 151.2},
                                         {89.9, -20.0}, {0.0001, 0.0001}, {-17.7, 179.99}};
    const auto& st = Stations[in.ConsumeIntegralInRange<std::size_t>(0, 5)];
    double lat = st[0], lon = st[1];
    if (in.ConsumeBool()) {
        lat = in.ConsumeFloatingPoint<double>();
        lon = in.ConsumeFloatingPoint<double>();
    }
    static const double Filters[] = {999.0, 100.0, 0.0, 1e9, -1.0, 250.0};
    double filter = Filters[in.ConsumeIntegralInRange<std::size_t>(0, 5)];
    if (in.ConsumeBool()) {
        filter = in.ConsumeFloatingPoint<double>();
    }
    const char separator = in.ConsumeBool() ? ',' : '.';
    const bool log = in.ConsumeBool();

    // Positions near the station at fuzzed offsets (degrees), then the raw feed.
    std::string feed;
    const int extra = in.ConsumeIntegralInRange<int>(0, 16);
    for (int i = 0; i < extra; ++i) {
        const double dlat = in.ConsumeFloatingPointInRange<double>(-4.0, 4.0);
        const double dlon = in.ConsumeFloatingPointInRange<double>(-6.0, 6.0);
        const double alt = in.ConsumeFloatingPointInRange<double>(-20000.0, 60000.0);
        char line[200];
        std::snprintf(line, sizeof line, "MSG,3,1,1,%06X,1,,,,,,%.17g,,,%.17g,%.17g,,,,,,0\r\n",
                      static_cast<unsigned>(i), alt, lat + dlat, lon + dlon);
        feed += line;
    }
    feed += in.ConsumeRemainingBytesAsString();

    static const FixedClock clock;
    static const std::string logBase = "/tmp/decoder_diff_fuzz_" + std::to_string(::getpid());
    Coverage cov[2];
    Calls calls[2];
    std::int32_t counts[2][2];
    std::string logs[2];
    for (int k = 0; k < 2; ++k) {
        Decoder d(cov[k]);
        d.setHome(lat, lon);
        d.filterRange = filter;
        d.decimalSeparator = separator;
        d.setClock(&clock);
        d.setSink(&calls[k]);
        d.estimateFirst = k == 1;
        const std::string path = logBase + (k ? ".estimated" : ".exact");
        d.logIgnored = log;
        d.ignoredLog = log ? path : "";
        d.processChunk(feed);
        d.flushPendingLine();
        counts[k][0] = d.totalMsgs;
        counts[k][1] = d.ignoredMsgs;
        logs[k] = readAndRemove(path);
    }
    require(std::memcmp(&cov[0].table, &cov[1].table, sizeof(PlotTable)) == 0);
    require(std::memcmp(&cov[0].furthest, &cov[1].furthest, sizeof(FurthestContact)) == 0);
    require(cov[0].texts == cov[1].texts);
    require(counts[0][0] == counts[1][0] && counts[0][1] == counts[1][1]);
    require(calls[0].recorded == calls[1].recorded && calls[0].raised == calls[1].raised);
    require(logs[0] == logs[1]);
    return 0;
}
