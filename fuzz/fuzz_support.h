// What the fuzz targets share: the invariant check and a scratch folder in memory.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace rizuzez::fuzzing {

// A broken invariant: named on stderr, then a crash the fuzzer records with its input.
#define require(ok) ((ok) ? void() : ::rizuzez::fuzzing::broken(#ok, __LINE__))
[[noreturn]] inline void broken(const char* what, int line) {
    std::fprintf(stderr, "invariant broken at line %d: %s\n", line, what);
    std::abort();
}

// A folder of the process's own, removed at exit; in memory where there is a tmpfs, as the
// files written to it are synced to the disk. `name` tells the targets' folders apart.
inline const std::string& scratchFolder(const char* name) {
    // Never destroyed: the clean-up at exit still needs the name.
    static const std::string& dir = *new std::string([name] {
        std::string path = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        path += std::string("/rizuzez_fuzz_") + name + "_XXXXXX";
        require(::mkdtemp(path.data()) != nullptr);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchFolder(""), ec);
        });
        return path;
    }());
    return dir;
}

// Counts the feed chunks a target hands over; the total is told on stderr at exit, as the
// fuzzing effort of the feed targets is reckoned in chunks as well as in inputs.
inline std::uint64_t& feedChunkTotal() {
    static std::uint64_t& total = *new std::uint64_t(0); // read at exit: never destroyed
    return total;
}
inline void countFeedChunks(std::uint64_t n) {
    static const bool told = [] {
        return std::atexit([] {
                   std::fprintf(stderr, "feed chunks handed over: %llu\n",
                                static_cast<unsigned long long>(feedChunkTotal()));
               }) == 0;
    }();
    (void)told;
    feedChunkTotal() += n;
}

} // namespace rizuzez::fuzzing
