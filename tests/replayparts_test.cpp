// A file decoded in pieces side by side gives the bytes of one pass over it.
// SPDX-License-Identifier: MIT
#include "app/mappedfile.h"
#include "app/replayparts.h"
#include "support/fakeclock.h"
#include "support/files.h"
#include "support/sharedcapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace rizuzez;
using namespace rizuzez::testing;

namespace {

const HandClock Noon(LocalDateTime{2026, 12, 11, 12, 0, 0, 0});

struct Result {
    Coverage coverage;
    std::int32_t total = 0, perSecond = 0, ignored = 0;
    std::string log;
};

struct Settings {
    double lat, lon, filter;
    bool log;
    LogBound logBound = {};
};

// The starting table: a few cells filled as a loaded plot would have them, one of them at a
// distance the captures reach again (an equal distance keeps the earlier position).
Coverage startingCoverage() {
    Coverage c;
    c.table[3][268] = PlotCell{50.0, 34.4, 135.0};
    c.table[0][10] = PlotCell{-1.0, 1.0, 2.0};
    c.furthest = FurthestContact{50.0, 268.0, 34.4, 135.0, 0.0};
    c.texts.modeSId = "LOADED";
    return c;
}

Result decodeWith(const std::string& bytes, const Settings& s, int parts, const fs::path& dir) {
    Result r;
    r.coverage = startingCoverage();
    Decoder d(r.coverage);
    d.setHome(s.lat, s.lon);
    d.filterRange = s.filter;
    d.setClock(&Noon);
    const fs::path log = dir / ("ignored" + std::to_string(parts) + ".log");
    for (int k = 0; k <= s.logBound.oldFiles; ++k) {
        fs::remove(k == 0 ? log : fs::path(log.string() + "." + std::to_string(k)));
    }
    d.logBound = s.logBound;
    d.logIgnored = s.log;
    d.ignoredLog = s.log ? log.string() : "";
    if (parts == 0) { // one pass, as the sequential replay
        d.processChunk(bytes);
        d.flushPendingLine();
    } else {
        // Decoded from the file's mapping, as the tool decodes a recorded file, its pages
        // handed back as they are decoded.
        const fs::path file = dir / "input.sbs";
        writeFile(file, bytes);
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const MappedFile mapped(fd, bytes.size(), "shrank");
        std::string error;
        EXPECT_TRUE(decodeInParts(mapped.mapped() ? mapped.text() : std::string_view(bytes), d,
                                  parts, nullptr, error,
                                  [&](std::string_view done) { mapped.release(done); }))
            << error;
        ::close(fd);
    }
    r.total = d.totalMsgs;
    r.perSecond = d.msgsThisSecond;
    r.ignored = d.ignoredMsgs;
    // The log's files, oldest first, each closed by a mark: where they were cut counts too.
    for (int k = s.logBound.oldFiles; s.log && k >= 0; --k) {
        const fs::path p = k == 0 ? log : fs::path(log.string() + "." + std::to_string(k));
        r.log += fs::exists(p) ? readFile(p) + "<end of file>\n" : "";
    }
    return r;
}

void expectSame(const Result& want, const Result& got) {
    EXPECT_EQ(std::memcmp(&want.coverage.table, &got.coverage.table, sizeof(PlotTable)), 0);
    EXPECT_EQ(std::memcmp(&want.coverage.furthest, &got.coverage.furthest, sizeof(FurthestContact)),
              0);
    EXPECT_EQ(want.coverage.texts, got.coverage.texts);
    EXPECT_EQ(want.total, got.total);
    EXPECT_EQ(want.perSecond, got.perSecond);
    EXPECT_EQ(want.ignored, got.ignored);
    EXPECT_EQ(want.log, got.log);
}

// The bytes of a real capture; nothing when the test cannot read it (captureAtHand).
std::string captureBytes(const fs::path& p) {
    return captureAtHand(p) ? readFile(p) : std::string();
}

const std::string Far = "MSG,3,1,1,AAAAAA,1,,,,,,30000,,,36.5,138.0,,,,,,0";
const std::string Near = "MSG,3,1,1,BBBBBB,1,,,,,,30000,,,34.6,135.9,,,,,,0";

struct Case {
    const char* name;
    std::string bytes;
};

// Cuts land on every byte of the short cases as the piece count goes from 2 to 12.
std::vector<Case> cases() {
    const std::string longLine =
        "MSG,3,1,1,CCCCCC,1,,,,,,30000,,,34.9,136.2," + std::string(5000, 'x');
    std::vector<Case> out = {
        {"crlf_pairs", Near + "\r\n" + Far + "\r\n" + Near + "\r\n" + Far + "\r\n"},
        {"lone_cr_and_lf_cr", Near + "\r" + Far + "\n\r" + Near + "\r" + Far},
        {"no_last_line_break", Near + "\n" + Far + "\n" + Far},
        {"no_line_break_at_all", Far + Far + Far},
        {"lines_beyond_4096_bytes",
         longLine + "\r\n" + Near + "\r\n" + longLine + longLine + "\n" + Far + "\r\n" + longLine},
        {"equal_distances_in_every_piece",
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i) { // the same position from a different aircraft
                 s += "MSG,3,1,1,A" + std::to_string(10000 + i) +
                      ",1,,,,,,30000,,,36.5,138.0,,,,,,0\r\n";
             }
             return s;
         }()},
    };
    for (const char* name :
         {RIZUZEZ_SAMPLES "/japan_2h.sbs", RIZUZEZ_SHARED_DATA "/sbs_dlozeve_adsb.csv",
          RIZUZEZ_SAMPLES "/modes1_sicily.sbs",
          RIZUZEZ_SHARED_DATA "/sbs_pymodes_406B90_replay.txt",
          RIZUZEZ_SHARED_DATA "/sbs_rsadsb_test_iq_replay.txt",
          RIZUZEZ_SHARED_DATA "/sbs_xenotech81_adsb_message_stream.txt"}) {
        if (std::string bytes = captureBytes(name); !bytes.empty()) {
            out.push_back({name, std::move(bytes)});
        }
    }
    return out;
}

TEST(ReplayParts, EqualOnePassOverEdgeCasesAndEveryCapture) {
    const TempDir dir;
    const Settings setups[] = {
        {34.55, 135.79, 999.0, false},
        {34.55, 135.79, 100.0, true},
        {48.7, 2.4, 60.0, true},
        {48.7, 2.4, 60.0, true, {3000, 2}}, // cut into files many times over by the captures
    };
    for (const Case& c : cases()) {
        const bool capture = c.bytes.size() > 20000;
        for (const Settings& s : setups) {
            const Result want = decodeWith(c.bytes, s, 0, dir.path());
            for (int parts = 1; parts <= 12; parts += capture ? 3 : 1) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", filter " << s.filter << ", " << parts << " pieces");
                expectSame(want, decodeWith(c.bytes, s, parts, dir.path()));
            }
        }
    }
}

TEST(ReplayParts, PiecesStartAfterLineBreaks) {
    const std::string_view text = "abc\r\ndef\nghi\rjkl";
    // Nominal cuts at 4, 8, 12 (of 16): after the CR, after the LF, after the last CR.
    EXPECT_EQ(pieceStarts(text, 4), (std::vector<std::size_t>{0, 5, 9, 13}));
    EXPECT_EQ(pieceStarts(text, 1), (std::vector<std::size_t>{0}));
    EXPECT_EQ(pieceStarts(text.substr(0, 3), 3), (std::vector<std::size_t>{0})); // no break
}

// A recorded file cut shorter while it is decoded from its mapping (a recorder truncating it,
// a log rotation) ends the process with its one line and status 1, never a crash.
TEST(ReplayPartsDeathTest, FileCutShortWhileMappedEndsWithItsMessage) {
    const TempDir dir;
    const fs::path file = dir.path() / "capture.sbs";
    writeFile(file, std::string(3 * 4096, 'x'));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const MappedFile mapped(fd, 3 * 4096, "read error on capture.sbs: the file shrank");
    ASSERT_TRUE(mapped.mapped());
    ASSERT_EQ(::truncate(file.c_str(), 10), 0);
    EXPECT_EXIT(
        {
            volatile char last = mapped.text().back();
            (void)last;
        },
        ::testing::ExitedWithCode(1), "read error on capture.sbs: the file shrank");
    EXPECT_EQ(mapped.text().front(), 'x'); // the page still within the file reads as before
    ::close(fd);
}

// Pages handed back are only dropped from the mapping: read again, they come from the file.
// Stretches not on page boundaries keep the pages they share with their neighbours.
TEST(ReplayParts, ReleasedPagesReadAsBefore) {
    const TempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < 5 * 4096; ++i) {
        bytes += std::to_string(i) + "\n";
    }
    writeFile(dir.path() / "capture.sbs", bytes);
    const int fd = ::open((dir.path() / "capture.sbs").c_str(), O_RDONLY | O_CLOEXEC);
    const MappedFile mapped(fd, bytes.size(), "shrank");
    ASSERT_TRUE(mapped.mapped());
    mapped.release(mapped.text().substr(100, 3 * 4096));
    mapped.release(mapped.text());
    mapped.release(std::string_view(bytes)); // not its text: left alone
    EXPECT_EQ(mapped.text(), bytes);
    ::close(fd);
}

// Empty files and streams cannot be mapped: the caller reads them instead.
TEST(ReplayParts, EmptyFilesAndPipesAreNotMapped) {
    const TempDir dir;
    writeFile(dir.path() / "empty", "");
    const int fd = ::open((dir.path() / "empty").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(MappedFile(fd, 0, "").mapped());
    ::close(fd);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(MappedFile(fds[0], 4096, "").mapped());
    ::close(fds[0]);
    ::close(fds[1]);
}

// The built tool on a real capture repeated past the size at which it cuts the file:
// -j 1, -j 2 and -j 3 write the same plot files, summary and ignored log.
TEST(ReplayParts, CliWritesTheSameBytesWithEveryJobCount) {
    const std::string capture = readFile(RIZUZEZ_SAMPLES "/japan_2h.sbs");
    ASSERT_FALSE(capture.empty());
    const TempDir dir;
    std::string big;
    while (big.size() < 7u * 1024 * 1024) {
        big += capture;
    }
    writeFile(dir.path() / "big.sbs", big);
    std::map<std::string, std::string> first;
    for (const char* jobs : {"1", "2", "3"}) {
        const fs::path data = dir.path() / (std::string("data") + jobs);
        const std::string cmd = std::string(RIZUZEZ_CLI) + " replay -j " + jobs +
                                " --lat 34.55 --lon 135.79 --filter 80 --log " +
                                (data / "ignored.log").string() + " --data-dir " + data.string() +
                                " " + (dir.path() / "big.sbs").string() + " >" +
                                (data.string() + ".out") + " 2>/dev/null";
        fs::create_directories(data);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::map<std::string, std::string> got;
        for (const char* f : {"rizuzez1.dat", "rizuzez1.max", "rizuzez1.hex"}) {
            got[f] = readFile(data / f);
        }
        std::string summary = readFile(data.string() + ".out");
        summary.erase(summary.find(data.string()), data.string().size());
        got["summary"] = summary;
        const std::string log = readFile(data / "ignored.log");
        std::string messages; // each line without its time stamp, in order
        for (std::size_t at = 0, next; (next = log.find("\r\n", at)) != std::string::npos;
             at = next + 2) {
            messages += log.substr(at + 19, next - at - 19) + "\n";
        }
        got["log"] = messages;
        if (first.empty()) {
            first = got;
            EXPECT_GT(messages.size(), 1000u);
        } else {
            EXPECT_EQ(first, got) << "-j " << jobs;
        }
    }
}

// A large file with no text in its first megabyte is warned about whether it is read in one
// piece or in several.
TEST(ReplayParts, CliWarnsOfABinaryFileWithEveryJobCount) {
    const TempDir dir;
    std::string binary;
    while (binary.size() < 5u * 1024 * 1024) {
        binary += std::string(99, '\xff') + "\n";
    }
    writeFile(dir.path() / "big.bin", binary);
    for (const char* jobs : {"1", "2"}) {
        const fs::path err = dir.path() / (std::string("err") + jobs);
        const std::string cmd = std::string(RIZUZEZ_CLI) + " replay -j " + jobs +
                                " --lat 34.55 --lon 135.79 --data-dir " +
                                (dir.path() / "data").string() + " " +
                                (dir.path() / "big.bin").string() + " >/dev/null 2>" + err.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        EXPECT_NE(readFile(err).find("does not look like base-station text"), std::string::npos)
            << "-j " << jobs << ": " << readFile(err);
    }
}

} // namespace
