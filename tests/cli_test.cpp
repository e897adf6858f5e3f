// The headless tool as operators run it: the built rizuzez-cli on real files in a temporary folder.
// SPDX-License-Identifier: MIT
#include "app/datadirlock.h"
#include "coverage/plotdata.h"
#include "support/cliprocess.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace rizuzez;
using namespace rizuzez::testing;
namespace fs = std::filesystem;

namespace {

// The capture replayed by every test here; the counts expected below (87 position messages, 9
// band-2 bearings, 4D2023 furthest at about 66.4 NM) hold only for this sample seen from 37.50,
// 15.07.
const std::string Sicily = std::string(RIZUZEZ_SOURCE_DIR) + "/samples/modes1_sicily.sbs";

// Each test gets its own temporary folder, because gtest builds a fresh fixture object for every
// test, so files one test's runs leave behind never reach another test.
class Cli : public ::testing::Test {
protected:
    // Runs rizuzez-cli with the arguments ("@data" stands for a data folder inside dir).
    CliResult run(std::vector<std::string> args, const std::string& stdinFile = "") {
        // Only an argument equal to "@data" as a whole is replaced; HeldFolder turns its
        // "@data/NAME" forms into paths itself before calling run, so those pass through here
        // unchanged.
        for (std::string& a : args) {
            if (a == "@data") {
                a = (dir / "data").string();
            }
        }
        // The temporary folder goes to runCli with the arguments; stdinFile is passed on
        // unchanged, and the JSON test uses it together with "-" to give the capture on standard
        // input.
        return runCli(args, dir.path(), stdinFile);
    }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    // The prefix only names the temporary folder; tests reach the data folder under it through
    // "@data".
    TempDir dir{"rizuzez_cli"};
};

// The replay leaves rizuzez1.dat, .max and .hex in the data folder, and their sizes are checked
// against PlotTableBytes and FurthestContactBytes, so a change to either record layout fails here.
TEST_F(Cli, ReplayPrintsASummaryAndWritesThePlot) {
    const CliResult r =
        run({"replay", "--lat", "37.50", "--lon", "15.07", "--data-dir", "@data", Sicily});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Position messages: 87 (ignored beyond 999 NM: 0)"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Band 2 (20,000-29,999 ft):   9 bearings"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Furthest contact: 4D2023 at 66.4 NM"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Plot saved to"), std::string::npos) << r.out;
    // A successful replay writes nothing at all to standard error, so any warning fails the test.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs::file_size(dir / "data" / "rizuzez1.dat"), PlotTableBytes);
    EXPECT_EQ(fs::file_size(dir / "data" / "rizuzez1.max"), FurthestContactBytes);
    // The .hex file holds the furthest contact's identifier with a CR LF line end, compared byte
    // for byte.
    EXPECT_EQ(readFile(dir / "data" / "rizuzez1.hex"), "4D2023\r\n");
}

TEST_F(Cli, ReplayJsonMatchesTheWrittenFiles) {
    // The same capture from a file and from standard input.
    for (const bool fromStdin : {false, true}) {
        // Both iterations use the same data folder, and the checks below read whatever the latest
        // run left there; with "-" as input the capture comes in as stdinFile instead of as a
        // path.
        const CliResult r = fromStdin ? run({"replay", "--lat", "37.50", "--lon", "15.07",
                                             "--data-dir", "@data", "--json", "-"},
                                            Sicily)
                                      : run({"replay", "--lat", "37.50", "--lon", "15.07",
                                             "--data-dir", "@data", "--json", Sicily});
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        // The JSON counts must agree with the figures the text summary prints for the same
        // capture.
        EXPECT_EQ(j.at("total_msgs"), 87);
        EXPECT_EQ(j.at("ignored_msgs"), 0);
        EXPECT_EQ(j.at("mode_s_id"), "4D2023");

        const std::string dat = readFile(dir / "data" / "rizuzez1.dat");
        // The size is asserted before the memcpy so the copy never reads past a short file; the
        // copy then takes the bytes as the in-memory PlotTable, which works only while the file
        // layout matches it.
        ASSERT_EQ(dat.size(), PlotTableBytes);
        PlotTable table;
        std::memcpy(&table, dat.data(), sizeof table);
        int filled = 0;
        for (const auto& band : table) {
            for (const PlotCell& c : band) {
                // A cell counts as filled when its distance is positive; the bool adds 0 or 1.
                filled += c.distance > 0.0;
            }
        }
        // The JSON count must match the table actually on disk, not only a fixed number.
        EXPECT_EQ(j.at("cells_filled"), filled);
        EXPECT_EQ(filled, 9);

        const std::string max = readFile(dir / "data" / "rizuzez1.max");
        ASSERT_EQ(max.size(), FurthestContactBytes);
        FurthestContact m;
        std::memcpy(&m, max.data(), sizeof m);
        const nlohmann::json& jm = j.at("max");
        EXPECT_EQ(jm.at("dist").get<double>(), m.distance); // printed to the last bit
        EXPECT_EQ(jm.at("trk").get<double>(), m.track);
        EXPECT_EQ(jm.at("lat").get<double>(), m.lat);
        EXPECT_EQ(jm.at("lon").get<double>(), m.lon);
        EXPECT_EQ(jm.at("alt").get<double>(), m.altitude);
        // The text summary prints the same distance rounded to 66.4, so the exact value lies
        // within 0.05 of it.
        EXPECT_NEAR(m.distance, 66.4, 0.05);
    }
}

// One usage error: its arguments, with "@data" and "@missing" resolved at run time, and a piece of
// text the single stderr line must contain.
struct UsageCase {
    const char* name;
    std::vector<std::string> args; // "@missing" is a file that does not exist
    const char* message;           // part of the one line on stderr
};

// Two cases put the real sample before or after a bad path, so a good input cannot get replayed
// before the bad one is noticed.
const UsageCase UsageCases[] = {
    {"unknown_option",
     {"replay", "--data-dir", "@data", "--lat", "1", "--lon", "2", "--bogus", "x.sbs"},
     "unknown option --bogus"},
    {"missing_lat",
     {"replay", "--data-dir", "@data", "--lon", "15.07", "x.sbs"},
     "--lat and --lon go together"},
    {"missing_lon",
     {"replay", "--data-dir", "@data", "--lat", "37.5", "x.sbs"},
     "--lat and --lon go together"},
    {"no_station_position",
     {"replay", "--data-dir", "@data", "x.sbs"},
     "no station position: give --lat and --lon, or set latitude and longitude in"},
    {"latitude_not_a_number",
     {"replay", "--data-dir", "@data", "--lat", "north", "--lon", "15", "x.sbs"},
     "the station latitude 'north' from --lat/--lon is not a latitude"},
    {"option_without_value",
     {"replay", "--data-dir", "@data", "--lat"},
     "option --lat needs a value"},
    {"filter_not_a_distance",
     {"replay", "--data-dir", "@data", "--lat", "1", "--lon", "2", "--filter", "-5", "x.sbs"},
     "--filter"},
    {"no_input",
     {"replay", "--data-dir", "@data", "--lat", "37.5", "--lon", "15.07"},
     "no input file"},
    {"unreadable_input",
     {"replay", "--data-dir", "@data", "--lat", "37.5", "--lon", "15.07", Sicily.c_str(),
      "@missing"},
     "cannot read"},
    {"directory_as_input",
     {"replay", "--data-dir", "@data", "--lat", "37.5", "--lon", "15.07", "/"},
     "cannot read /"},
    {"unreadable_blacklist",
     {"replay", "--data-dir", "@data", "--lat", "37.5", "--lon", "15.07", "--blacklist", "@missing",
      Sicily.c_str()},
     "cannot read the blacklist"},
    {"info_unreadable", {"info", "@missing"}, "cannot read"},
    {"info_two_files", {"info", "a.dat", "b.dat"}, "one plot file at most"},
    {"unknown_command", {"replot"}, "unknown command 'replot'"},
};

class Usage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(Usage, ExitsWithStatus2AndOneLineOnStderr) {
    // Copied because GetParam() gives a const case; "@missing" is resolved inside this test's own
    // folder, where nothing by that name is ever created.
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a == "@missing") {
            a = (dir / "no such file.sbs").string();
        }
    }
    const CliResult r = run(args);
    // Status 2 marks a usage error, apart from status 1, which the Info cases expect for a damaged
    // plot.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // Needed before the line check: on an empty string find returns npos and size() - 1 wraps to
    // npos as well, so the one-line check alone would pass.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // exactly one line
    // A failed command writes no plot: every input is opened before anything is decoded.
    EXPECT_FALSE(fs::exists(dir / "data" / "rizuzez1.dat"));
}

// Case names become test names, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cli, Usage, ::testing::ValuesIn(UsageCases),
                         [](const auto& p) { return std::string(p.param.name); });

// status is the exit code expected from info; each entry of lines must appear somewhere in
// standard output.
struct InfoCase {
    const char* name;
    int status;
    std::vector<const char*> lines; // expected among the output lines
};

// The .dat beside a good .max and .hex: as the replay wrote it, cut short, or with a NaN.
const InfoCase InfoCases[] = {
    {"good",
     0,
     {": ok", "Band 2 (20,000-29,999 ft):   9 bearings filled, furthest 66.4 NM at 241",
      "Furthest contact: 4D2023 66.4 NM, track 241.0", "Damaged: no"}},
    {"short", 1, {": damaged (too short)", "Furthest contact: 4D2023", "Damaged: yes"}},
    {"nan", 1, {": damaged (NaN, infinite or negative values)", "Damaged: yes"}},
};

class Info : public Cli, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(Info, SummarisesAndFlagsDamage) {
    const InfoCase& c = GetParam();
    ASSERT_EQ(
        run({"replay", "--lat", "37.50", "--lon", "15.07", "--data-dir", "@data", Sicily}).status,
        0);
    const fs::path dat = dir / "data" / "rizuzez1.dat";
    std::string bytes = readFile(dat);
    if (std::string(c.name) == "short") {
        // 1000 bytes is far short of a full table, so info reports the file as too short while it
        // still reads the furthest contact from the .max.
        bytes.resize(1000);
    } else if (std::string(c.name) == "nan") {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The offset assumes 360 bearings per band and 24-byte cells of three doubles: (2 * 360 +
        // 100) * 24 + 8 = 19688.
        std::memcpy(&bytes[(2 * 360 + 100) * 24 + 8], &nan, sizeof nan); // band 2, 100: latitude
    }
    // Written back under the same name, so info reads the damaged bytes where the replay put the
    // plot.
    std::ofstream(dat, std::ios::binary | std::ios::trunc) << bytes;

    const CliResult r = run({"info", dat.string()});
    // Damage gives status 1 and is reported on standard output; standard error stays empty, unlike
    // the usage errors above.
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const char* line : c.lines) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cli, Info, ::testing::ValuesIn(InfoCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A data folder that another program is writing is refused, not shared: the command ends
// with status 2 and one line naming the holder, and neither finishes nor removes that
// program's save in flight. Once the folder is free the same command runs.
struct HeldFolderCase {
    const char* name;
    std::vector<std::string> args; // "@data/NAME" is NAME in the data folder
};

// Each command reaches the data folder in its own way: a replay with and without --load, a merge
// writing into the folder, and info reading from it.
const HeldFolderCase HeldFolderCases[] = {
    {"replay_load",
     {"replay", "--lat", "37.50", "--lon", "15.07", "--data-dir", "@data", "--load", Sicily}},
    {"replay", {"replay", "--lat", "37.50", "--lon", "15.07", "--data-dir", "@data", Sicily}},
    {"merge_into_the_folder", {"merge", "-o", "@data/rizuzez1.merged", "@data"}},
    {"info", {"info", "--data-dir", "@data"}},
};

class HeldFolder : public Cli, public ::testing::WithParamInterface<HeldFolderCase> {};

TEST_P(HeldFolder, IsRefusedWithStatus2NamingTheHolder) {
    // A first replay, while the folder is free, creates the plot files and the .set file that the
    // in-flight save below copies.
    ASSERT_EQ(
        run({"replay", "--lat", "37.50", "--lon", "15.07", "--data-dir", "@data", Sicily}).status,
        0);
    const fs::path data = dir / "data";
    // The holder's save between its commit point and its renames.
    std::ofstream(data / "rizuzez1.commit", std::ios::binary) << readFile(data / "rizuzez1.set");
    std::ofstream(data / "rizuzez1.hex.tmp", std::ios::binary) << "4D2023\r\n";
    std::ofstream(data / "rizuzez1.2026-01-03.dat.tmp", std::ios::binary) << "being written";
    // Kept to show that the refused command leaves the plot byte for byte as it was.
    const std::string dat = readFile(data / "rizuzez1.dat");
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        // A starts-with test; substr(5) keeps whatever follows "@data", so "@data/rizuzez1.merged"
        // becomes the folder path followed by "/rizuzez1.merged".
        if (a.rfind("@data", 0) == 0) {
            a = data.string() + a.substr(5);
        }
    }
    {
        // This test process takes the lock, which is why the expected message carries getpid(),
        // and the label given here must appear in the refusal.
        const DataDirLock holder(data.string(), "rizuzez-cli run");
        // Without the lock a refusal could not be put down to it, so the test stops here.
        ASSERT_TRUE(holder.held());
        const CliResult r = run(args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("the data folder " + data.string() +
                             " is in use by rizuzez-cli run (pid " + std::to_string(::getpid()) +
                             ")"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err; // exactly one line
        for (const char* name :
             {"rizuzez1.commit", "rizuzez1.hex.tmp", "rizuzez1.2026-01-03.dat.tmp"}) {
            EXPECT_TRUE(fs::exists(data / name)) << name;
        }
        EXPECT_EQ(readFile(data / "rizuzez1.dat"), dat);
        // The merge case must not even create its output file beside the plot.
        EXPECT_FALSE(fs::exists(data / "rizuzez1.merged.dat"));
    }
    // The holder has gone out of scope by now, so the same arguments must succeed.
    const CliResult free = run(args);
    EXPECT_EQ(free.status, 0) << free.err;
    // After the free run no commit marker is left in the folder.
    EXPECT_FALSE(fs::exists(data / "rizuzez1.commit"));
}

INSTANTIATE_TEST_SUITE_P(Cli, HeldFolder, ::testing::ValuesIn(HeldFolderCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
