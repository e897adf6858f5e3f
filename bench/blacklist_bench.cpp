// Cost of one position message against blacklists of growing size: the index keeps it flat.
// SPDX-License-Identifier: MIT
#include "app/blacklist.h"
#include "feed/decoder.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

using namespace rizuzez;

namespace {

// A blacklist file of `entries` random IDs, each with a short comment, as operators keep them.
std::string blacklistFile(int entries) {
    std::mt19937 rng(42);
    const char hex[] = "0123456789abcdef";
    std::string text = "//header\r\n//header\r\n//header\r\n//header\r\n\r\n";
    for (int i = 0; i < entries; ++i) {
        for (int k = 0; k < 6; ++k) {
            text += hex[rng() % 16];
        }
        text += "  //seen " + std::to_string(i % 1000) + " times\r\n";
    }
    return text;
}

// Position lines of IDs that are not listed (the common case: every one searched in vain).
std::string positions(int lines) {
    std::string chunk;
    for (int i = 0; i < lines; ++i) {
        char id[7];
        std::snprintf(id, sizeof id, "%06X", 0x800000 + i * 7919 % 0x7FFFFF);
        chunk +=
            "MSG,3,1,1," + std::string(id) +
            ",1,2024/05/01,10:00:00.000,2024/05/01,10:00:00.000,,36000,,,53.0,6.0,,,0,0,0,0\r\n";
    }
    return chunk;
}

// Messages per second through the decoder with the index, for 0 to 100,000 entries.
void BM_MessageWithBlacklist(benchmark::State& state) {
    Coverage cov;
    Decoder dec(cov);
    dec.setHome(52.0, 5.0);
    dec.blacklist = blacklistTextFrom(blacklistFile(static_cast<int>(state.range(0))));
    const std::string chunk = positions(1000);
    for (auto _ : state) {
        dec.processChunk(chunk);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["blacklist_bytes"] = static_cast<double>(dec.blacklist.text().size());
}
BENCHMARK(BM_MessageWithBlacklist)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000);

// The plain search of the text the index replaces, for comparison.
void BM_PlainSearchOfTheText(benchmark::State& state) {
    const std::string text = blacklistTextFrom(blacklistFile(static_cast<int>(state.range(0))));
    const std::string id = "ABC123";
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.find(id));
    }
}
BENCHMARK(BM_PlainSearchOfTheText)->Arg(1000)->Arg(100000);

// Building the index of a 100,000-entry blacklist (at start and when the file changes).
void BM_BuildIndex(benchmark::State& state) {
    const std::string text = blacklistTextFrom(blacklistFile(100000));
    for (auto _ : state) {
        BlacklistIndex index(text);
        benchmark::DoNotOptimize(index.contains("ABC123"));
    }
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
