// Decoder throughput: real captures through processChunk, and the pieces of one line.
// SPDX-License-Identifier: MIT
#include "feed/coord.h"
#include "feed/decoder.h"
#include "geodesy/estimate.h"
#include "geodesy/trigo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <math.h>
#include <sstream>
#include <string>
#include <vector>

using namespace rizuzez;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every capture at hand, one after the other: the samples of the tree and, when present,
// the shared captures (different receivers, line ends and field layouts).
const std::string& realMix() {
    static const std::string mix = [] {
        std::string out;
        for (const char* name : {"japan_2h.sbs", "modes1_sicily.sbs"}) {
            out += readFile(std::string(RIZUZEZ_SOURCE_DIR) + "/samples/" + name);
        }
        for (const char* name :
             {"sbs_dlozeve_adsb.csv", "sbs_pymodes_406B90_replay.txt",
              "sbs_xenotech81_adsb_message_stream.txt", "sbs_modes1_replay.txt"}) {
            const std::string path = std::string(RIZUZEZ_SHARED_DATA) + "/" + name;
            if (std::filesystem::exists(path)) {
                out += readFile(path);
                if (!out.empty() && out.back() != '\n') {
                    out += '\n';
                }
            }
        }
        return out;
    }();
    return mix;
}

std::int64_t countLines(const std::string& s) {
    return static_cast<std::int64_t>(std::count(s.begin(), s.end(), '\n'));
}

// The whole mix in chunks of the given size, as the feed or the replay hands it over; the
// second argument 1 settles positions from estimates first, 0 computes every one exactly.
void BM_ProcessChunk_RealMix(benchmark::State& state) {
    const std::string& mix = realMix();
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    Coverage cov;
    Decoder dec(cov);
    dec.setHome(34.55, 135.79);
    dec.estimateFirst = state.range(1) != 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < mix.size(); i += chunk) {
            dec.processChunk(std::string_view(mix).substr(i, chunk));
        }
        dec.flushPendingLine();
    }
    benchmark::DoNotOptimize(cov.table);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(mix.size()));
    state.SetItemsProcessed(state.iterations() * countLines(mix));
    state.counters["lines"] = static_cast<double>(countLines(mix));
}
BENCHMARK(BM_ProcessChunk_RealMix)
    ->ArgsProduct({{1500, 64 * 1024}, {0, 1}})
    ->ArgNames({"chunk", "estimate"})
    ->Unit(benchmark::kMillisecond);

// The lines of the real mix by kind, each kind decoded on its own into a warm table (the
// first pass fills it, as the first minutes of a capture do): time per line of the kind.
enum LineKind { Positions, OtherMessages, NotMessages };

const std::vector<std::string>& linesOfKind(int kind) {
    static const std::array<std::vector<std::string>, 3> byKind = [] {
        std::array<std::vector<std::string>, 3> out;
        std::istringstream in(realMix());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const bool msg = line.rfind("MSG,", 0) == 0;
            const bool position =
                msg && (line.rfind("MSG,2,", 0) == 0 || line.rfind("MSG,3,", 0) == 0);
            int commas = 0;
            std::size_t latAt = 0;
            for (std::size_t i = 0; i < line.size() && commas < 14; ++i) {
                if (line[i] == ',' && ++commas == 14) {
                    latAt = i + 1;
                }
            }
            const bool hasLat = latAt != 0 && latAt < line.size() && line[latAt] != ',';
            out[position && hasLat ? Positions : msg ? OtherMessages : NotMessages].push_back(line);
        }
        return out;
    }();
    return byKind[kind];
}

void BM_DecodeLineKind(benchmark::State& state) {
    const auto& lines = linesOfKind(static_cast<int>(state.range(0)));
    Coverage cov;
    Decoder dec(cov);
    dec.setHome(34.55, 135.79);
    dec.estimateFirst = state.range(1) != 0;
    for (const std::string& line : lines) {
        dec.decodeLine(line);
    }
    for (auto _ : state) {
        for (const std::string& line : lines) {
            dec.decodeLine(line);
        }
    }
    static const char* const names[] = {"positions", "other_msg", "not_msg"};
    state.SetLabel(names[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
    state.counters["ns_per_line"] = benchmark::Counter(
        static_cast<double>(state.iterations() * static_cast<std::int64_t>(lines.size())),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecodeLineKind)
    ->ArgsProduct({{Positions, OtherMessages, NotMessages}, {0, 1}})
    ->ArgNames({"kind", "estimate"});

void BM_DistCourse(benchmark::State& state) {
    const HomeTrig home(34.55, 135.79);
    double lat = 34.43697;
    for (auto _ : state) {
        benchmark::DoNotOptimize(home.distCourseTo(lat, 136.04449));
        lat += 1e-9;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DistCourse);

// Sine and cosine of the angles a station's positions give (latitudes and longitude
// differences of a few degrees, in degrees): the C library's sincos of the radians, as the
// estimate took them, against the table of whole degrees turned by short series.
const std::vector<double>& someDegrees() {
    static const std::vector<double> degrees = [] {
        std::vector<double> out;
        for (int i = 0; i < 4096; ++i) {
            out.push_back(i % 2 == 0 ? 32.0 + 5.0 * i / 4096.0 : -3.0 + 6.0 * i / 4096.0);
        }
        return out;
    }();
    return degrees;
}

void BM_SinCos(benchmark::State& state) {
    const bool table = state.range(0) != 0;
    constexpr double DegToRad = 3.141592653589793238462643383279502884 / 180.0;
    for (auto _ : state) {
        double sum = 0.0;
        for (const double deg : someDegrees()) {
            double s, c;
            if (table) {
                sinCosDegrees(deg, s, c);
            } else {
                ::sincos(deg * DegToRad, &s, &c);
            }
            sum += s + c;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(table ? "table of whole degrees" : "C library sincos");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(someDegrees().size()));
}
BENCHMARK(BM_SinCos)->Arg(0)->Arg(1);

void BM_StrToCoord(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseDecimal("136.04449"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrToCoord);

} // namespace

BENCHMARK_MAIN();
