// captureAtHand: a capture of ../shared/data skips only where that folder is absent; any other
// missing capture fails, so that a lost file never passes for a clone without the folder.
// SPDX-License-Identifier: MIT
#include "support/files.h"
#include "support/sharedcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using rizuzez::testing::captureAtHand;
using rizuzez::testing::SharedDataMarker;
using rizuzez::testing::TempDir;
using rizuzez::testing::writeFile;
namespace fs = std::filesystem;

namespace {

struct Case {
    const char* name;
    const char* sharedData; // the stand-in for ../shared/data, under a fresh folder
    const char* capture;    // the capture asked for, under the same folder
    bool atHand;
    ::testing::TestPartResult::Type result; // of the one result reported, if any
    std::string message;                    // what that result says
};

const std::string Marker = SharedDataMarker;

TEST(SharedCapture, SkipsOnlyForWantOfTheFolder) {
    using Type = ::testing::TestPartResult::Type;
    const Case cases[] = {
        {"folder absent", "shared/data", "shared/data/a.csv", false, Type::kSkip,
         Marker + ": a.csv"},
        {"folder absent, path not normal", "src/../shared/data", "shared/./data/a.csv", false,
         Type::kSkip, Marker + ": a.csv"},
        {"folder there, file missing", "data", "data/b.csv", false, Type::kNonFatalFailure,
         "cannot read the capture"},
        {"folder there, a folder in place of the file", "data", "data/dir", false,
         Type::kNonFatalFailure, "cannot read the capture"},
        {"file there", "data", "data/c.csv", true, Type::kSuccess, ""},
        {"samples file missing", "shared/data", "samples/d.sbs", false, Type::kNonFatalFailure,
         "cannot read the capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        fs::create_directories(dir.path() / "data" / "dir");
        fs::create_directories(dir.path() / "samples");
        writeFile(dir.path() / "data" / "c.csv", "MSG\r\n");
        ::testing::TestPartResultArray results;
        bool atHand = false;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
            atHand = captureAtHand(dir.path() / c.capture, dir.path() / c.sharedData);
        }
        EXPECT_EQ(atHand, c.atHand);
        if (c.result == Type::kSuccess) {
            EXPECT_EQ(results.size(), 0);
            continue;
        }
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.GetTestPartResult(0).type(), c.result);
        EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find(c.message),
                  std::string::npos)
            << results.GetTestPartResult(0).message();
    }
}

} // namespace
