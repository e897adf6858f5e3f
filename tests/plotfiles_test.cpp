// Plot files in a real temporary folder: names, byte images, questions, damage and atomicity.
// SPDX-License-Identifier: MIT
#include "coverage/plotfiles.h"
#include "coverage/plotset.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rizuzez;
namespace fs = std::filesystem;

namespace {

struct Answers final : PlotFileQuestions {
    bool reload = true;
    std::optional<std::string> chosen;
    int asked = 0;
    bool confirmReload() override {
        ++asked;
        return reload;
    }
    std::optional<std::string> choosePlotFile(const std::string&) override { return chosen; }
};

class PlotFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("rizuzez_plot_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (int b = 0; b < BandCount; ++b)
            for (int i = 0; i < BearingCount; ++i)
                sample.table[b][i] = {b * 100.0 + i * 0.25, 50.0 + i * 0.01, -3.0 + b};
        sample.furthest = {389.75, 212.3, 49.1, -2.0, 39999.0};
        sample.texts.modeSId = "4CA1D5";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string bytes(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void write(const std::string& name, const std::string& data) {
        std::ofstream(dir / name, std::ios::binary) << data;
    }
    fs::path dir;
    Coverage sample;
    const LocalDateTime when{2011, 5, 6, 14, 30, 59, 0};
};

TEST_F(PlotFiles, NamesByMode) {
    EXPECT_EQ(plotFilePrefix("", when), "rizuzez1.");
    EXPECT_EQ(plotFilePrefix("date", when), "rizuzez1.2011-05-06.");
    EXPECT_EQ(plotFilePrefix("time", when), "rizuzez1.2011-05-06.14-30.");
}

TEST_F(PlotFiles, SaveWritesByteImagesAndHexLine) {
    const SaveResult r = savePlotFiles(sample, dir.string(), "", when);
    EXPECT_EQ(r.written.size(), 3u);
    EXPECT_TRUE(r.failed.empty());
    // The table: band after band, 360 cells of 24 bytes each, distance, latitude, longitude
    // as little-endian doubles.
    const std::string dat = bytes("rizuzez1.dat");
    ASSERT_EQ(dat.size(), 34560u);
    for (const auto& [band, bearing] : {std::pair{0, 0}, {1, 1}, {2, 17}, {3, 359}}) {
        double cell[3];
        std::memcpy(cell, dat.data() + (band * 360 + bearing) * 24, sizeof cell);
        EXPECT_EQ(cell[0], band * 100.0 + bearing * 0.25) << band << " " << bearing;
        EXPECT_EQ(cell[1], 50.0 + bearing * 0.01) << band << " " << bearing;
        EXPECT_EQ(cell[2], -3.0 + band) << band << " " << bearing;
    }
    // The furthest contact: distance, track, latitude, longitude, altitude, as a file written
    // independently of the structure holds them.
    EXPECT_EQ(bytes("rizuzez1.max"),
              rizuzez::testing::readFile(std::string(RIZUZEZ_TEST_DATA) + "/golden.max"));
    EXPECT_EQ(bytes("rizuzez1.hex"), "4CA1D5\r\n");
    sample.texts.modeSId.clear();
    savePlotFiles(sample, dir.string(), "", when);
    EXPECT_EQ(bytes("rizuzez1.hex"), "\r\n");
    for (const auto& e : fs::directory_iterator(dir)) // no temporary files left behind
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(PlotFiles, ASaveIsAllOrNothing) {
    savePlotFiles(sample, dir.string(), "", when);
    const std::string dat = bytes("rizuzez1.dat"), max = bytes("rizuzez1.max"),
                      hex = bytes("rizuzez1.hex"), set = bytes("rizuzez1.set");
    Coverage other;
    other.texts.modeSId = "400C7E";
    // Whichever member cannot be written, none of the three is replaced.
    for (const char* blocked : {"rizuzez1.dat.tmp", "rizuzez1.max.tmp", "rizuzez1.hex.tmp",
                                "rizuzez1.commit.tmp", "rizuzez1.commit"}) {
        fs::create_directory(dir / blocked); // a folder in the way fails for root as well
        const SaveResult r = savePlotFiles(other, dir.string(), "", when);
        EXPECT_FALSE(r.saved()) << blocked;
        EXPECT_TRUE(r.written.empty()) << blocked;
        EXPECT_EQ(r.failed.size(), 3u) << blocked;
        EXPECT_NE(r.error.find(": Is a directory"), std::string::npos)
            << blocked << ": " << r.error;
        EXPECT_EQ(bytes("rizuzez1.dat"), dat) << blocked;
        EXPECT_EQ(bytes("rizuzez1.max"), max) << blocked;
        EXPECT_EQ(bytes("rizuzez1.hex"), hex) << blocked;
        EXPECT_EQ(bytes("rizuzez1.set"), set) << blocked;
        fs::remove(dir / blocked);
        for (const auto& e : fs::directory_iterator(dir)) {
            EXPECT_NE(e.path().extension(), ".tmp") << blocked << ": " << e.path();
        }
        EXPECT_EQ(checkPlotSet(dir.string(), "rizuzez1").state, PlotSetState::Whole) << blocked;
    }
    EXPECT_TRUE(savePlotFiles(other, dir.string(), "", when).saved());
    EXPECT_EQ(bytes("rizuzez1.hex"), "400C7E\r\n");
}

// The record beside a set says which files belong together; a file of another save in the
// set is recognised, whichever it is.
TEST_F(PlotFiles, AMixedSetIsRecognised) {
    Coverage other = sample;
    other.table[1][2].distance = 5.0;
    other.furthest.distance = 400.0;
    other.texts.modeSId = "400C7E";
    const fs::path elsewhere = dir / "other";
    fs::create_directories(elsewhere);
    savePlotFiles(other, elsewhere.string(), "", when);
    for (const char* ext : {"dat", "max", "hex"}) {
        savePlotFiles(sample, dir.string(), "", when);
        EXPECT_EQ(checkPlotSet(dir.string(), "rizuzez1").state, PlotSetState::Whole);
        const std::string name = std::string("rizuzez1.") + ext;
        fs::copy_file(elsewhere / name, dir / name, fs::copy_options::overwrite_existing);
        const PlotSetCheck check = checkPlotSet(dir.string(), "rizuzez1");
        EXPECT_EQ(check.state, PlotSetState::Mixed) << ext;
        EXPECT_EQ(check.strangers, std::vector<std::string>{name}) << ext;
        Coverage c;
        Answers yes;
        const LoadResult r = loadPlotFiles(c, dir.string(), "", yes);
        EXPECT_TRUE(r.mixedSet) << ext;
        EXPECT_EQ(r.strangers, std::vector<std::string>{name}) << ext;
    }
    fs::remove(dir / "rizuzez1.hex");
    EXPECT_EQ(checkPlotSet(dir.string(), "rizuzez1").strangers,
              (std::vector<std::string>{"rizuzez1.hex"}));
    fs::remove(dir / "rizuzez1.set"); // a set saved before records existed
    EXPECT_EQ(checkPlotSet(dir.string(), "rizuzez1").state, PlotSetState::Unrecorded);
}

struct DamagedCase {
    const char* name;
    const char* mode; // the set saved over: default, dated or timed name
    const char* ext;  // the file damaged
    std::size_t keep; // bytes kept of it
};

// A damaged set is never overwritten: the save moves it aside whole, byte for byte, under a
// name of its own, and says where.
TEST_F(PlotFiles, ADamagedSetIsMovedAsideNotOverwritten) {
    const DamagedCase cases[] = {
        {"default_dat_one_byte_short", "", "dat", 34559},
        {"default_max_short", "", "max", 12},
        {"dated_dat_empty", "date", "dat", 0},
        {"timed_dat_one_byte_short", "time", "dat", 34559},
    };
    for (const DamagedCase& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        savePlotFiles(sample, dir.string(), c.mode, when);
        const std::string base = plotFilePrefix(c.mode, when);
        const std::string damaged = bytes(base + c.ext).substr(0, c.keep);
        write(base + c.ext, damaged);
        Coverage fresh;
        fresh.texts.modeSId = "400C7E";
        for (const char* aside : {"damaged-2011-05-06.14-30", "damaged-2011-05-06.14-30-2"}) {
            std::map<std::string, std::string> old;
            for (const char* ext : {"dat", "max", "hex", "set"}) {
                old[ext] = bytes(base + ext);
            }
            const SaveResult r = savePlotFiles(fresh, dir.string(), c.mode, when);
            EXPECT_TRUE(r.saved()) << c.name << ": " << r.error;
            EXPECT_EQ(r.movedAside, (dir / (base + aside)).string()) << c.name;
            for (const auto& [ext, content] : old) {
                EXPECT_EQ(bytes(base + aside + "." + ext), content) << c.name << " " << ext;
            }
            EXPECT_EQ(bytes(base + "hex"), "400C7E\r\n") << c.name;
            write(base + c.ext, damaged); // damaged again in the same minute
        }
    }
    // A sound set is simply replaced.
    savePlotFiles(sample, dir.string(), "", when);
    EXPECT_TRUE(savePlotFiles(sample, dir.string(), "", when).movedAside.empty());
}

TEST_F(PlotFiles, DefaultLoadAsksAndRoundTrips) {
    savePlotFiles(sample, dir.string(), "", when);
    Coverage c;
    Answers no;
    no.reload = false;
    EXPECT_TRUE(loadPlotFiles(c, dir.string(), "", no).declined);
    EXPECT_EQ(c.table[1][1].distance, 0.0);
    Answers yes;
    const LoadResult r = loadPlotFiles(c, dir.string(), "", yes);
    EXPECT_TRUE(r.datLoaded && r.maxLoaded && r.hexLoaded);
    EXPECT_EQ(std::memcmp(&c.table, &sample.table, sizeof(PlotTable)), 0);
    EXPECT_EQ(c.texts, (ContactTexts{.modeSId = "4CA1D5",
                                     .lat = "49.10",
                                     .lon = "-2.00",
                                     .altitude = "39999",
                                     .distance = "389.8",
                                     .track = "212.3"}));
}

TEST_F(PlotFiles, NoDefaultPlotAsksNothing) {
    Coverage c;
    Answers a;
    const LoadResult r = loadPlotFiles(c, dir.string(), "", a);
    EXPECT_FALSE(r.found);
    EXPECT_EQ(a.asked, 0);
}

TEST_F(PlotFiles, ChosenFileNameRules) {
    savePlotFiles(sample, dir.string(), "date", when);
    savePlotFiles(sample, dir.string(), "", when);
    struct Case {
        const char* chosen;
        bool loads;
    } cases[] = {
        {"/elsewhere/rizuzez1.2011-05-06.max", true}, // only the name counts
        {"rizuzez1.max", true},                       // default plot, no question
        {"PLOT.MAX", false},                          // capitals are not reduced
        {"/tmp/unknown.max", false},
    };
    for (const Case& c : cases) {
        Coverage cov;
        Answers a;
        a.chosen = c.chosen;
        const LoadResult r = loadPlotFiles(cov, dir.string(), "date", a);
        EXPECT_EQ(r.datLoaded, c.loads) << c.chosen;
        EXPECT_EQ(a.asked, 0) << c.chosen;
    }
    Coverage cov;
    Answers cancel;
    EXPECT_FALSE(loadPlotFiles(cov, dir.string(), "date", cancel).found);
}

TEST_F(PlotFiles, DamagedFilesAreSkippedNotHalfLoaded) {
    const std::string good(reinterpret_cast<const char*>(&sample.table), 34560);
    std::string nanCell = good;
    const double nan = std::nan("");
    std::memcpy(nanCell.data() + 24 * 7, &nan, 8);
    std::string negative = good;
    const double minus = -1.0;
    std::memcpy(negative.data() + 24 * 9, &minus, 8);
    struct Case {
        const char* name;
        std::string dat;
        bool loads;
    } cases[] = {
        {"short", good.substr(0, 34559), false},
        {"nan_distance", nanCell, false},
        {"negative_distance", negative, false},
        {"longer_reads_first_34560", good + "trailing", true},
    };
    for (const Case& c : cases) {
        write("rizuzez1.dat", c.dat);
        write("rizuzez1.max", std::string(reinterpret_cast<const char*>(&sample.furthest), 40));
        Coverage cov;
        cov.table[0][3].distance = 7.0;
        Answers a;
        const LoadResult r = loadPlotFiles(cov, dir.string(), "", a);
        EXPECT_EQ(r.datLoaded, c.loads) << c.name;
        EXPECT_EQ(r.datDamaged, !c.loads) << c.name;
        EXPECT_TRUE(r.maxLoaded) << c.name; // the .max step still runs
        EXPECT_EQ(cov.table[0][3].distance, c.loads ? sample.table[0][3].distance : 7.0) << c.name;
    }
}

TEST_F(PlotFiles, MissingOrDamagedMaxKeepsRecordButRewritesBoxes) {
    savePlotFiles(sample, dir.string(), "", when);
    write("rizuzez1.max", std::string(39, 'x'));
    fs::remove(dir / "rizuzez1.hex");
    Coverage cov;
    cov.furthest = {12.0, 1.0, 2.0, 3.0, 400.0};
    cov.texts.modeSId = "KEEP";
    Answers a;
    const LoadResult r = loadPlotFiles(cov, dir.string(), "", a);
    EXPECT_TRUE(r.maxDamaged);
    EXPECT_EQ(cov.furthest.distance, 12.0);
    EXPECT_EQ(cov.texts.distance, "12.0");
    EXPECT_EQ(cov.texts.modeSId, "KEEP");
}

} // namespace

// States a save killed at each step leaves behind, built from a real old and a real new set.
struct InterruptedCase {
    const char* name;
    bool marker;                   // killed after the commit point
    std::vector<std::string> tmp;  // new files still under their temporary names
    std::vector<std::string> done; // new files already renamed into place
    bool expectNew;                // what a load then reads
};

TEST_F(PlotFiles, InterruptedSaveIsFinishedOrForgottenAsAWhole) {
    const InterruptedCase cases[] = {
        {"killed_while_writing", false, {"dat", "max"}, {}, false},
        {"killed_before_commit", false, {"dat", "max", "hex"}, {}, false},
        {"killed_right_after_commit", true, {"dat", "max", "hex"}, {}, true},
        {"killed_between_renames", true, {"max", "hex"}, {"dat"}, true},
        {"killed_before_the_last_rename", true, {"hex"}, {"dat", "max"}, true},
        {"killed_before_removing_the_marker", true, {}, {"dat", "max", "hex"}, true},
    };
    Coverage fresh = sample;
    fresh.table[2][7].distance = 444.0;
    fresh.furthest = {444.0, 7.0, 55.0, 1.0, 25000.0};
    fresh.texts.modeSId = "400C7E";
    const fs::path newSet = dir / "new";
    fs::create_directories(newSet);
    savePlotFiles(fresh, newSet.string(), "", when);

    // The marker holds the new set's record; an older version's marker was empty.
    for (const std::string& record : {bytes("new/rizuzez1.set"), std::string()})
        for (const InterruptedCase& c : cases) {
            savePlotFiles(sample, dir.string(), "", when); // the old set
            for (const std::string& ext : c.tmp)
                fs::copy_file(newSet / ("rizuzez1." + ext), dir / ("rizuzez1." + ext + ".tmp"),
                              fs::copy_options::overwrite_existing);
            for (const std::string& ext : c.done)
                fs::copy_file(newSet / ("rizuzez1." + ext), dir / ("rizuzez1." + ext),
                              fs::copy_options::overwrite_existing);
            if (c.marker)
                write("rizuzez1.commit", record);
            write("rizuzez1.2011-05-06.14-30.dat.tmp", "a timed save killed before its commit");

            Coverage loaded;
            Answers yes;
            const LoadResult r = loadPlotFiles(loaded, dir.string(), "", yes);
            const Coverage& expected = c.expectNew ? fresh : sample;
            EXPECT_EQ(r.completedInterruptedSave, c.marker) << c.name;
            EXPECT_TRUE(r.datLoaded && r.maxLoaded && r.hexLoaded) << c.name;
            EXPECT_EQ(std::memcmp(&loaded.table, &expected.table, PlotTableBytes), 0) << c.name;
            EXPECT_EQ(std::memcmp(&loaded.furthest, &expected.furthest, 40), 0) << c.name;
            EXPECT_EQ(loaded.texts.modeSId, expected.texts.modeSId) << c.name;
            EXPECT_FALSE(fs::exists(dir / "rizuzez1.commit")) << c.name;
            // Leftovers of saves that never reached their commit point are gone with the load.
            for (const auto& e : fs::directory_iterator(dir))
                EXPECT_NE(e.path().extension(), ".tmp") << c.name << ": " << e.path();
            if (c.marker && !record.empty()) {
                EXPECT_EQ(checkPlotSet(dir.string(), "rizuzez1").state, PlotSetState::Whole)
                    << c.name;
            }

            // The next save starts clean: nothing of the interrupted one rides along.
            savePlotFiles(sample, dir.string(), "", when);
            for (const auto& e : fs::directory_iterator(dir))
                EXPECT_TRUE(e.is_directory() ||
                            (e.path().extension() != ".tmp" && e.path().extension() != ".commit"))
                    << c.name << ": " << e.path();
            EXPECT_EQ(bytes("rizuzez1.hex"), "4CA1D5\r\n") << c.name;
        }
}

// A member that cannot be moved into place after the commit point (a folder at its name) keeps
// the save pending: the marker stays, its temporary is neither recorded nor removed, and the
// save is finished once the way is clear.
TEST_F(PlotFiles, ASaveIsRecordedOnlyWhenEveryMemberIsInPlace) {
    Coverage fresh = sample;
    fresh.texts.modeSId = "400C7E";
    fresh.table[1][3].distance = 321.0;
    const fs::path newSet = dir / "new";
    fs::create_directories(newSet);
    savePlotFiles(fresh, newSet.string(), "", when);
    savePlotFiles(sample, dir.string(), "", when); // the old set
    const std::string oldRecord = bytes("rizuzez1.set");
    for (const char* ext : {"dat", "max", "hex"})
        fs::copy_file(newSet / (std::string("rizuzez1.") + ext),
                      dir / (std::string("rizuzez1.") + ext + ".tmp"));
    write("rizuzez1.commit", bytes("new/rizuzez1.set"));
    fs::remove(dir / "rizuzez1.dat");
    fs::create_directory(dir / "rizuzez1.dat");

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(tidyInterruptedSaves(dir.string()).empty()) << attempt;
        EXPECT_TRUE(fs::exists(dir / "rizuzez1.commit")) << attempt;
        EXPECT_EQ(bytes("rizuzez1.dat.tmp"), bytes("new/rizuzez1.dat")) << attempt;
        EXPECT_EQ(bytes("rizuzez1.set"), oldRecord) << attempt;
    }
    // A save of the set meanwhile cannot put its .dat in place either, and says so.
    const SaveResult blocked = savePlotFiles(fresh, dir.string(), "", when);
    EXPECT_FALSE(blocked.saved());
    EXPECT_NE(blocked.error.find("Is a directory"), std::string::npos) << blocked.error;
    EXPECT_TRUE(fs::exists(dir / "rizuzez1.dat.tmp"));

    fs::remove(dir / "rizuzez1.dat");
    EXPECT_EQ(tidyInterruptedSaves(dir.string()), std::vector<std::string>{"rizuzez1"});
    EXPECT_FALSE(fs::exists(dir / "rizuzez1.commit"));
    EXPECT_FALSE(fs::exists(dir / "rizuzez1.dat.tmp"));
    EXPECT_EQ(checkPlotSet(dir.string(), "rizuzez1").state, PlotSetState::Whole);
    EXPECT_EQ(bytes("rizuzez1.dat"), bytes("new/rizuzez1.dat"));
}

// A reader takes the files as found: another program's pending save is neither finished nor
// removed.
TEST_F(PlotFiles, AReaderLeavesAPendingSaveAlone) {
    savePlotFiles(sample, dir.string(), "", when);
    write("rizuzez1.commit", bytes("rizuzez1.set"));
    write("rizuzez1.dat.tmp", "being written");
    write("rizuzez1.2011-05-06.dat.tmp", "being written");
    Coverage loaded;
    Answers yes;
    const LoadResult r = loadPlotFiles(loaded, dir.string(), "", yes, '.', FolderAccess::Reader);
    EXPECT_TRUE(r.datLoaded);
    EXPECT_FALSE(r.completedInterruptedSave);
    for (const char* name : {"rizuzez1.commit", "rizuzez1.dat.tmp", "rizuzez1.2011-05-06.dat.tmp"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
}

// Whatever is put at a temporary's name beforehand is never followed or written through: the
// file it points to stays as it was, and the write succeeds or fails cleanly (a pipe never
// blocks it).
enum class Planted { LinkToVictim, Pipe, Folder };
struct PlantedCase {
    const char* name;
    Planted what;
    bool atFinalName; // planted at the file's own name rather than at its ".tmp"
    bool plotSet;     // the writer: a plot set (fixed ".tmp" names) or writeFileAtomically
    bool writes;
};

TEST_F(PlotFiles, APlantedTemporaryIsNeverFollowed) {
    const PlantedCase cases[] = {
        {"atomic_tmp_link", Planted::LinkToVictim, false, false, true},
        {"atomic_tmp_pipe", Planted::Pipe, false, false, true},
        {"atomic_tmp_folder", Planted::Folder, false, false, true},
        {"atomic_final_link", Planted::LinkToVictim, true, false, true},
        {"set_tmp_link", Planted::LinkToVictim, false, true, true},
        {"set_tmp_pipe", Planted::Pipe, false, true, true},
        {"set_tmp_folder", Planted::Folder, false, true, false},
    };
    const fs::path victim = dir / "victim";
    for (const PlantedCase& c : cases) {
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        write("victim", "precious");
        const std::string file = c.plotSet ? "rizuzez1.dat" : "multiOutline.json";
        const fs::path at = folder / (c.atFinalName ? file : file + ".tmp");
        switch (c.what) {
        case Planted::LinkToVictim:
            fs::create_symlink(victim, at);
            break;
        case Planted::Pipe:
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << c.name;
            break;
        case Planted::Folder:
            fs::create_directory(at);
            break;
        }
        const bool written = c.plotSet ? savePlotFiles(sample, folder.string(), "", when).saved()
                                       : writeFileAtomically((folder / file).string(), "{}\n");
        EXPECT_EQ(written, c.writes) << c.name;
        EXPECT_EQ(bytes("victim"), "precious") << c.name;
        const fs::file_status st = fs::symlink_status(folder / file);
        EXPECT_EQ(fs::is_regular_file(st), c.writes) << c.name;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(e.path() == at || name.find(".tmp") == std::string::npos)
                << c.name << ": " << name << " left behind";
        }
    }
}

// A marker this program cannot read is not an older version's empty one: nothing of that save
// is renamed, recorded or removed. Root reads any file, so a root test asks as "nobody".
TEST_F(PlotFiles, AnUnreadableMarkerIsLeftAlone) {
    savePlotFiles(sample, dir.string(), "", when);
    const std::string record = bytes("rizuzez1.set");
    write("rizuzez1.commit", record);
    write("rizuzez1.dat.tmp", "someone else's save");
    fs::permissions(dir / "rizuzez1.commit", fs::perms::none);
    fs::permissions(dir, fs::perms::all);
    const auto attempt = [&] { return completeInterruptedSave(dir.string(), "rizuzez1"); };
    if (::geteuid() != 0) {
        EXPECT_FALSE(attempt());
    } else {
        const pid_t child = ::fork();
        if (child == 0) {
            const bool asNobody = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            ::_exit(!asNobody ? 2 : attempt() ? 1 : 0);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    fs::permissions(dir / "rizuzez1.commit", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(bytes("rizuzez1.commit"), record);
    EXPECT_EQ(bytes("rizuzez1.dat.tmp"), "someone else's save");
    EXPECT_EQ(bytes("rizuzez1.set"), record);
}
