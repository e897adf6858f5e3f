// Fuzzes the settings file: arbitrary bytes as rizuzez.ini (and basestation.ini), read, written
// back into themselves and read again.
//
// Beyond the sanitizers, checks that the settings read from any file survive being written
// back into it (unknown keys and comments kept) and read again, and that writing the same
// settings a second time leaves the file byte for byte as it was.
#include "app/config.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace rizuzez;
namespace fs = std::filesystem;

namespace {

// A broken invariant: named on stderr, then a crash the fuzzer records with its input.
#define require(ok) ((ok) ? void() : broken(#ok, __LINE__))
[[noreturn]] void broken(const char* what, int line) {
    std::fprintf(stderr, "invariant broken at line %d: %s\n", line, what);
    std::abort();
}

const std::string& folder() {
    // Never destroyed: the clean-up at exit still needs the name.
    static const std::string& dir = *new std::string([] {
        std::string name = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        name += "/rizuzez_fuzz_config_XXXXXX";
        require(::mkdtemp(name.data()) != nullptr);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return name;
    }());
    return dir;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string ini = configPath(folder());
    const std::string fallback = homeFallbackPath(folder());
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << bytes;
    std::ofstream(fallback, std::ios::binary | std::ios::trunc) << bytes;

    const SettingsRead first = readSettings(ini);
    require(first.file == IniFileState::Read);
    Settings withFallback = first.settings;
    applyHomeFallback(withFallback, fallback);

    const ConfigWriteResult w = writeSettings(ini, first.settings);
    if (!w.ok) {
        return 0; // a file the writer cannot parse is left alone, and says so
    }
    const SettingsRead again = readSettings(ini);
    require(again.settings == first.settings);
    const std::string written = contents(ini);
    require(writeSettings(ini, first.settings).ok);
    require(contents(ini) == written);
    return 0;
}
