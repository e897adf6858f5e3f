// Finding the captures tests read from ../shared/data beside the source tree: those whose
// licences keep them out of the repository (samples/NOTICE.md lists the ones in it).
// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace rizuzez::testing {

// The folder; tests/CMakeLists.txt sets RIZUZEZ_SHARED_DATA.
inline const std::filesystem::path SharedData = RIZUZEZ_SHARED_DATA;

// What a test skips with when the folder is absent; the test scripts count it in ctest's log,
// and tests/reference/check_replay.py prints the same.
inline constexpr const char* SharedDataMarker = "skipped for want of ../shared/data";

// Whether the test can read the capture at `path`. A capture in SharedData on a machine
// without that folder (a clone elsewhere) marks the test skipped with SharedDataMarker and the
// file's name: the test may go on with the captures it has, and is reported skipped unless
// something fails (::testing::Test::IsSkipped() tells a total over every capture not to be
// checked). Any other missing or unreadable capture fails the test: where the folder is, a
// skip would hide a lost file. `sharedData` stands in for SharedData in the helper's own test.
inline bool captureAtHand(const std::filesystem::path& path,
                          const std::filesystem::path& sharedData = SharedData) {
    namespace fs = std::filesystem;
    if (path.parent_path().lexically_normal() == sharedData.lexically_normal() &&
        !fs::exists(sharedData)) {
        [&] { GTEST_SKIP() << SharedDataMarker << ": " << path.filename().string(); }();
        return false;
    }
    if (!fs::is_regular_file(path) || !std::ifstream(path, std::ios::binary)) {
        ADD_FAILURE() << "cannot read the capture " << path.string();
        return false;
    }
    return true;
}

} // namespace rizuzez::testing
