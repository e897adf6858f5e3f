// Whole-file reads and writes for tests, in binary.
// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace rizuzez::testing {

// The bytes of a file; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes `data` as the whole file, creating its folder.
inline void writeFile(const std::filesystem::path& p, const std::string& data) {
    if (p.has_parent_path()) {
        std::filesystem::create_directories(p.parent_path());
    }
    std::ofstream(p, std::ios::binary) << data;
}

} // namespace rizuzez::testing
