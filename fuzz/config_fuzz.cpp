// Fuzzes the settings file: arbitrary bytes as rizuzez.ini (and basestation.ini), read, written
// back into themselves and read again.
//
// Beyond the sanitizers, checks that the settings read from any file survive being written
// back into it (unknown keys and comments kept) and read again, and that writing the same
// settings a second time leaves the file byte for byte as it was.
// SPDX-License-Identifier: MIT
#include "app/config.h"
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace rizuzez;
using namespace rizuzez::fuzzing;
namespace fs = std::filesystem;

namespace {

const std::string& folder() {
    return scratchFolder("config");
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
