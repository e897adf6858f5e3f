// Cost of the page's history listing (api/history.json) and of a history table by name, in a
// data folder of hourly plot sets: a year of them is 8,760 sets, 26,280 files.
// SPDX-License-Identifier: MIT
#include "web/site.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace rizuzez;

namespace {

namespace fs = std::filesystem;

// A folder of `files` files: hourly sets (.dat, .max, .hex) from 2025-01-01 00:00 on. The
// tables are sparse files of zeros, so the folder costs no disk; only the newest 1,000 are
// ever read, once.
class SetFolder {
public:
    explicit SetFolder(int files) {
        char tmpl[] = "/tmp/rizuzez-history-bench-XXXXXX";
        m_path = ::mkdtemp(tmpl);
        for (int i = 0; i * 3 < files; ++i) {
            const int day = i / 24;
            char base[64];
            std::snprintf(base, sizeof base, "rizuzez1.%04d-%02d-%02d.%02d-00", 2025 + day / 336,
                          1 + day / 28 % 12, 1 + day % 28, i % 24);
            for (const char* ext : {".dat", ".max", ".hex"}) {
                const std::string path = m_path + "/" + base + ext;
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (ext[1] == 'd' && ::ftruncate(fd, PlotTableBytes) != 0) {
                    std::abort();
                }
                ::close(fd);
            }
            m_newest = base;
        }
        touch();
    }
    // The folder's time a minute back, as when the last set was saved a while ago; each call
    // a different time, as when a set was saved since.
    void touch() {
        fs::last_write_time(m_path, fs::file_time_type::clock::now() - std::chrono::minutes(1) -
                                        std::chrono::milliseconds(++m_touches));
    }
    ~SetFolder() { fs::remove_all(m_path); }
    const std::string& path() const { return m_path; }
    const std::string& newest() const { return m_newest; }

private:
    std::string m_path;
    std::string m_newest;
    int m_touches = 0;
};

WebRequest get(std::string_view path) {
    WebRequest r;
    r.path = path;
    r.query = [](std::string_view) { return std::nullopt; };
    return r;
}

void historyJson(benchmark::State& state) {
    const SetFolder folder(static_cast<int>(state.range(0)));
    const SnapshotBoard board;
    const HistoryFolder history(folder.path());
    const StationSite site(board, history, SiteSettings{});
    site.get(get("/api/history.json")); // the tables are read once, on the first request
    for (auto _ : state) {
        benchmark::DoNotOptimize(site.get(get("/api/history.json")));
    }
}
BENCHMARK(historyJson)->Arg(16000)->Arg(26280)->Unit(benchmark::kMillisecond);

// The first request after a set was saved: the folder is read again.
void historyJsonAfterASave(benchmark::State& state) {
    SetFolder folder(static_cast<int>(state.range(0)));
    const SnapshotBoard board;
    const HistoryFolder history(folder.path());
    const StationSite site(board, history, SiteSettings{});
    site.get(get("/api/history.json"));
    for (auto _ : state) {
        folder.touch();
        benchmark::DoNotOptimize(site.get(get("/api/history.json")));
    }
}
BENCHMARK(historyJsonAfterASave)->Arg(16000)->Arg(26280)->Unit(benchmark::kMillisecond);

// What the compare and history routes do with a name before reading its table.
void tableByName(benchmark::State& state) {
    const SetFolder folder(static_cast<int>(state.range(0)));
    const HistoryFolder history(folder.path());
    history.list();
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.table(folder.newest()));
    }
}
BENCHMARK(tableByName)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
