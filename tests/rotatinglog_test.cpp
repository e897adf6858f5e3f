// The ignored-message log within its bound: a flood never takes a file beyond it, the files
// are cut alike however the lines are handed over, and what is not a file is never moved.
// SPDX-License-Identifier: MIT
#include "feed/rotatinglog.h"

#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rizuzez;
using namespace rizuzez::testing;

namespace {

// Lines of varied lengths (21 to 57 bytes), each ending in CR LF as the log's do.
std::vector<std::string> floodLines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back("line " + std::to_string(i) + ";" + std::string(10 + i % 37, 'x') + "\r\n");
    }
    return lines;
}

// The log and its older files, oldest first, each as it reads; stops at the first missing.
std::vector<std::string> logFiles(const fs::path& log, int oldFiles) {
    std::vector<std::string> files;
    for (int k = oldFiles; k >= 1; --k) {
        const fs::path p = log.string() + "." + std::to_string(k);
        if (fs::exists(p)) {
            files.push_back(readFile(p));
        }
    }
    files.push_back(readFile(log));
    return files;
}

TEST(RotatingLog, AFloodStaysWithinTheBoundAndKeepsTheNewestLines) {
    const TempDir dir;
    const fs::path log = dir.path() / "rizuzez1.log";
    const LogBound bound{1000, 2};
    const std::vector<std::string> lines = floodLines(2000); // some 80 kB
    std::string all;
    for (const std::string& line : lines) {
        ASSERT_TRUE(appendLogLines(log.string(), line, bound));
        all += line;
    }
    EXPECT_FALSE(fs::exists(log.string() + ".3"));
    const std::vector<std::string> files = logFiles(log, 3);
    ASSERT_EQ(files.size(), 3u);
    std::string kept;
    for (const std::string& f : files) {
        EXPECT_LE(f.size(), bound.fileBytes);
        EXPECT_TRUE(f.ends_with("\r\n")) << f; // whole lines only
        kept += f;
    }
    // The older files were full: none had room for one more line (at most 58 bytes).
    EXPECT_GT(files[0].size(), bound.fileBytes - 58);
    EXPECT_GT(files[1].size(), bound.fileBytes - 58);
    EXPECT_TRUE(all.ends_with(kept));
}

// One pass writes a line at a time; replay in pieces hands over a megabyte at a time. The files
// must come out byte for byte the same, beginning from a log that already holds lines.
TEST(RotatingLog, FilesAreCutAlikeHoweverTheLinesAreHandedOver) {
    const std::vector<std::string> lines = floodLines(300);
    const LogBound bound{700, 3};
    const std::size_t everyLine = 1, all = lines.size();
    std::vector<std::vector<std::string>> results;
    for (const std::size_t perCall : {everyLine, std::size_t{7}, std::size_t{64}, all}) {
        const TempDir dir;
        const fs::path log = dir.path() / "rizuzez1.log";
        writeFile(log, "held before;\r\n");
        for (std::size_t i = 0; i < lines.size(); i += perCall) {
            std::string batch;
            for (std::size_t k = i; k < std::min(i + perCall, lines.size()); ++k) {
                batch += lines[k];
            }
            ASSERT_TRUE(appendLogLines(log.string(), batch, bound));
        }
        results.push_back(logFiles(log, bound.oldFiles));
    }
    for (std::size_t r = 1; r < results.size(); ++r) {
        EXPECT_EQ(results[r], results[0]) << "handed over in batches, case " << r;
    }
}

TEST(RotatingLog, EdgesOfTheBound) {
    const TempDir dir;
    const fs::path log = dir.path() / "rizuzez1.log";
    const std::string longLine = std::string(150, 'L') + "\r\n";

    // A line longer than a file may be makes a file of its own, and is not lost.
    ASSERT_TRUE(appendLogLines(log.string(), "a\r\n", {100, 2}));
    ASSERT_TRUE(appendLogLines(log.string(), longLine, {100, 2}));
    ASSERT_TRUE(appendLogLines(log.string(), "b\r\n", {100, 2}));
    EXPECT_EQ(logFiles(log, 2), (std::vector<std::string>{"a\r\n", longLine, "b\r\n"}));

    // Exactly full is within the bound; no older files kept begins the log afresh.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    ASSERT_TRUE(appendLogLines(log.string(), "12345678\r\n", {20, 0}));
    ASSERT_TRUE(appendLogLines(log.string(), "abcdefgh\r\n", {20, 0}));
    EXPECT_EQ(readFile(log), "12345678\r\nabcdefgh\r\n");
    ASSERT_TRUE(appendLogLines(log.string(), "z\r\n", {20, 0}));
    EXPECT_EQ(readFile(log), "z\r\n");
    EXPECT_FALSE(fs::exists(log.string() + ".1"));
}

// A log pointed at a device (here through a link to /dev/null) is written and never moved.
TEST(RotatingLog, WhatIsNotAFileIsNeverMoved) {
    const TempDir dir;
    const fs::path log = dir.path() / "ignored.log";
    fs::create_symlink("/dev/null", log);
    for (const std::string& line : floodLines(100)) {
        ASSERT_TRUE(appendLogLines(log.string(), line, {100, 2}));
    }
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_FALSE(fs::exists(log.string() + ".1"));
}

TEST(RotatingLog, AFolderInTheWayIsAFailure) {
    const TempDir dir;
    EXPECT_FALSE(appendLogLines(dir.str(), "a\r\n", {}));
    EXPECT_FALSE(appendLogLines((dir.path() / "none" / "x.log").string(), "a\r\n", {}));
}

} // namespace
