// The real window's start-up and closing against real files in a temporary program folder:
// the data folder and the one-time move, the configuration into the controls, the reload and
// clean-up questions, and what closing and "Exit" write.
// SPDX-License-Identifier: MIT
#include "window_support.h"

#include "app/config.h"
#include "app/datadirlock.h"
#include "app/qt/panelbar.h"
#include "app/qt/systray.h"
#include "coverage/plotfiles.h"
#include "feed/qt/feedclient.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>

using namespace rizuzez;
using namespace rizuzez::testing;

namespace {

// A program folder with nothing in it yet; the window is made by start().
class Startup : public ::testing::Test {
protected:
    // Destroys the window in TearDown, ahead of the fixture's destructor, so its closing and
    // destruction still find the temporary folder, clock and scripted dialogs in place.
    void TearDown() override { form.reset(); }
    // Constructs the window, runs start-up and shows it, as the program entry does.
    ObservedForm& start() {
        // Any window from an earlier start() is destroyed first, so a test that starts twice never
        // has two windows on the same folder at once.
        form.reset();
        TForm1::Setup s;
        s.exeDir = QString::fromStdString(root.string());
        // The user folder is the second place for data: it is taken only when the program folder
        // cannot hold the data folder, as ProgramFolderTakingNoFilesUsesTheUserFolder shows.
        s.userDataDir = QString::fromStdString((root / "user").string());
        // The hand clock stands still at 2009-06-21 14:05, so date-stamped names such as the
        // damaged plot's are known in advance.
        s.clock = &clock;
        s.dialogs = &dialogs;
        s.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        form = std::make_unique<ObservedForm>(s);
        // Set before FormCreate because start-up can already ask the reload and clean-up
        // questions, before the window is shown.
        dialogs.form = form.get();
        // FormCreate runs before show(), as at program entry; Reload relies on this order to see
        // its questions asked while the window is still hidden.
        form->FormCreate();
        form->show();
        return *form;
    }
    fs::path dataDir() const { return root / "rizuzez1"; }
    // Parent folders are made first, and binary mode keeps each "\n" as written, so the ini text
    // is byte for byte what the test gives.
    static void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Default plot files holding coverage, as an earlier run left them.
    static void savePlot(const fs::path& dir, const Coverage& coverage) {
        // The plot set is written with a stamp from the day before the hand clock; ASSERT_TRUE in
        // this void helper only leaves the helper, and the calling test carries on.
        fs::create_directories(dir);
        const SaveResult r =
            savePlotFiles(coverage, dir.string() + "/", "", {2009, 6, 20, 10, 0, 0, 0});
        ASSERT_TRUE(r.failed.empty());
    }

    // The temporary folder is declared before root, which is initialised from it; members are
    // built in declaration order, so swapping the two would read an unbuilt TempDir.
    TempDir tempDir{"rizuzez_startup"};
    fs::path root = tempDir.path();
    HandClock clock{{2009, 6, 21, 14, 5, 0, 0}};
    ScriptedDialogs dialogs;
    std::unique_ptr<ObservedForm> form;
};

// 40 cells out to 330 NM, 12 of them (310 to 330 NM) beyond 300 NM; the furthest due north.
Coverage sampleCoverage() {
    // Each i gets its own cell: band i % 4 and index i * 9, from 0 to 351, so no two writes land
    // on the same cell.
    Coverage c;
    for (int i = 0; i < 40; ++i) {
        // i from 0 to 11 gives 310 to 321 NM, the 12 beyond 300; i from 12 to 39 gives 112 to 139
        // NM, so 28 cells remain after a clean-up, the furthest 139.
        const double dist = i < 12 ? 310.0 + i : 100.0 + i;
        // Latitude grows by dist / 60, a degree being 60 NM, so each cell lies due north of the
        // station at 37.5, 15.07.
        c.table[i % 4][i * 9] = {dist, 37.5 + dist / 60.0, 15.07};
    }
    // The furthest record is 321 NM due north: 37.5 + 321 / 60 gives the 42.85 in its texts.
    c.furthest = {321.0, 0.0, 42.85, 15.07, 35000.0};
    c.texts = {.modeSId = "4CA2D6",
               .lat = "42.85",
               .lon = "15.07",
               .altitude = "35000",
               .distance = "321.0",
               .track = "0.0"};
    return c;
}

// The default plot files of a folder, as the next start would reload them.
Coverage loadDefault(const fs::path& dir) {
    // Answers yes to the reload question and chooses no other file, so only the default plot set
    // of the folder is read.
    struct Yes final : PlotFileQuestions {
        bool confirmReload() override { return true; }
        std::optional<std::string> choosePlotFile(const std::string&) override { return {}; }
    } yes;
    Coverage c;
    // Same folder-plus-slash prefix and empty second argument as savePlot, so it reads exactly the
    // files savePlot wrote.
    loadPlotFiles(c, dir.string() + "/", "", yes);
    return c;
}

bool sameBytes(const PlotTable& a, const PlotTable& b) {
    // An exact comparison with no tolerance; set against PlotTable{} it checks that every cell is
    // zero.
    return std::memcmp(&a, &b, sizeof(PlotTable)) == 0;
}

TEST_F(Startup, FirstStartMovesTheOldSettingsInAndAppliesThem) {
    write(root / "rizuzez.ini", "[telnet]\nip=10.0.0.7\nport=30104\n"
                                "[window]\ntop=120\nleft=140\n"
                                "[homestation]\nlatitude=37.50\nlongitude=15.07\n"
                                "[filter]\nrange=13\nlogfile=1\n"
                                "[display]\nrange=120\nband=2\n"
                                "[auto]\nevery6hrs=1\nsaveoutfile=0\nclearonsave=1\n"
                                "[feed]\nreconnect=1\n");
    // A file that is not a setting, left to show the one-time move takes only the settings file.
    write(root / "notes.txt", "stays\n");
    TForm1& f = start();

    EXPECT_TRUE(fs::is_directory(dataDir()));
    EXPECT_FALSE(fs::exists(root / "rizuzez.ini"));
    EXPECT_TRUE(fs::exists(dataDir() / "rizuzez.ini"));
    EXPECT_TRUE(fs::exists(root / "notes.txt"));
    EXPECT_EQ(readFile(dataDir() / "rizuzez1.blacklist.txt").substr(0, 22),
              "//Rizuzez Blacklist - ");
    EXPECT_EQ(f.station().decoder.blacklist,
              "400C7D  //THE FAMOUS G-STRI, THE MOTHER OF ALL SPIKES\r\n");
    EXPECT_EQ(f.station().dataDir, dataDir().string() + "/");

    EXPECT_EQ(f.Edit2->text(), "10.0.0.7");
    EXPECT_EQ(f.TelnetPort, 30104);
    EXPECT_EQ(f.Edit1->text(), "30104");
    // QPoint takes x first, so the stored left of 140 leads and the top of 120 follows.
    EXPECT_EQ(f.pos(), QPoint(140, 120));
    EXPECT_EQ(f.Edit3->text(), "37.50");
    EXPECT_EQ(f.Edit4->text(), "15.07");
    // The stored filter index 13 shows as "300" in the box and becomes the decoder's 300 NM limit.
    EXPECT_EQ(f.ComboBox1->currentText(), "300");
    EXPECT_EQ(f.station().decoder.filterRange, 300.0);
    EXPECT_TRUE(f.CheckBox1->isChecked());
    EXPECT_EQ(f.tbrange->value(), 120);
    EXPECT_EQ(f.Label15->text(), "Range: 120 NM");
    EXPECT_EQ(f.tbalt->value(), 2);
    EXPECT_FALSE(f.Noautosave1->isChecked());
    EXPECT_TRUE(f.Saveevery6hours1->isChecked());
    EXPECT_TRUE(f.Saveplotfile1->isChecked());
    EXPECT_FALSE(f.SaveOUTfile2->isChecked());
    EXPECT_TRUE(f.clear2->isChecked());
    EXPECT_TRUE(f.Reconnect1->isChecked());
    // The status bar reflects the auto-save options: period, plot file, an empty part because
    // saving the outline file is off, and clear-on-save.
    EXPECT_EQ(f.AutoSaveStatusBar->text(0), "AUTO 6HRS");
    EXPECT_EQ(f.AutoSaveStatusBar->text(1), "PLOT");
    EXPECT_EQ(f.AutoSaveStatusBar->text(2), "");
    EXPECT_EQ(f.AutoSaveStatusBar->text(3), "CLR");
    // Reconnect is on in the settings, yet start-up itself starts no feed.
    EXPECT_FALSE(f.FeedRunning());
    EXPECT_TRUE(dialogs.asked.empty()); // no plot to reload, nothing to clean
}

TEST_F(Startup, NoConfigurationGivesTheDefaults) {
    // The range bar stands at 300 until start-up sets it.
    TForm1::Setup s;
    s.exeDir = QString::fromStdString(root.string());
    s.clock = &clock;
    s.dialogs = &dialogs;
    {
        // Scoped so the unstarted window is gone before start() builds the real one; without
        // FormCreate the range bar keeps its built-in 300.
        TForm1 unstarted(s);
        EXPECT_EQ(unstarted.tbrange->value(), 300);
    }
    TForm1& f = start();
    Settings defaults;
    // The defaults take the window's actual position, so the comparison tests every other setting;
    // the position is checked on its own just below.
    defaults.top = f.pos().y();
    defaults.left = f.pos().x();
    EXPECT_EQ(f.settingsFromControls(), defaults);
    EXPECT_EQ(f.pos(), QPoint(100, 100));
    EXPECT_EQ(f.Edit1->text(), "30003");
    EXPECT_EQ(f.AutoSaveStatusBar->text(0), "AUTO OFF");
    EXPECT_FALSE(f.Reconnect1->isChecked());
}

struct PlaceCase {
    const char* name;
    int left, top;
    QPoint expected;
};
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowPlace : public Startup, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(WindowPlace, StoredPlaceOrTheDefaultWhenOnNoScreen) {
    const PlaceCase& c = GetParam();
    write(dataDir() / "rizuzez.ini",
          "[window]\nleft=" + std::to_string(c.left) + "\ntop=" + std::to_string(c.top) + "\n");
    EXPECT_EQ(start().pos(), c.expected);
}

// A stored place is kept only when it lies on a screen; places far right and below or far left
// fall back to 100, 100.
const PlaceCase PlaceCases[] = {
    {"Stored", 30, 40, {30, 40}},
    {"BeyondTheScreen", 20000, 15000, {100, 100}},
    {"LeftOfTheScreen", -5000, 50, {100, 100}},
};

INSTANTIATE_TEST_SUITE_P(Window, WindowPlace, ::testing::ValuesIn(PlaceCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Startup, FallbackPositionFillsBothBoxes) {
    // The own file gives only a longitude; both boxes come from basestation.ini, so a lone 9.99 is
    // never paired with another file's latitude.
    write(dataDir() / "rizuzez.ini", "[homestation]\nlongitude=9.99\n");
    write(dataDir() / "basestation.ini", "[homestation]\nlatitude=51.47\nlongitude=-0.46\n");
    TForm1& f = start();
    EXPECT_EQ(f.Edit3->text(), "51.47");
    EXPECT_EQ(f.Edit4->text(), "-0.46");
}

TEST_F(Startup, ProgramFolderTakingNoFilesUsesTheUserFolder) {
    // A plain file named like the data folder blocks it in the program folder, so the user folder
    // is used and the old settings are moved there.
    write(root / "rizuzez1", "a file in the way of the data folder\n");
    write(root / "rizuzez.ini", "[telnet]\nport=30222\n");
    TForm1& f = start();
    EXPECT_EQ(f.station().dataDir, (root / "user" / "rizuzez1").string() + "/");
    EXPECT_TRUE(fs::exists(root / "user" / "rizuzez1" / "rizuzez1.blacklist.txt"));
    EXPECT_EQ(f.TelnetPort, 30222); // the old settings moved there
    EXPECT_TRUE(dialogs.asked.empty());
    fs::create_directories(root / "user" / "outlines");
    // Saving the outline file writes rizuzez.out into the outlines folder beside the user data
    // folder, which the test makes beforehand.
    f.Saveoutfile1->trigger(); // outline files go beside the user data folder
    EXPECT_TRUE(fs::exists(root / "user" / "outlines" / "rizuzez.out"));
}

TEST_F(Startup, NowhereToKeepFilesIsTold) {
    // With both places blocked, there is one error message, and it names the data folder.
    write(root / "rizuzez1", "in the way\n");
    write(root / "user", "in the way too\n");
    start();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "error");
    EXPECT_TRUE(dialogs.asked[0].text.contains("rizuzez1")) << dialogs.asked[0].text.toStdString();
}

struct ReloadCase {
    const char* name;
    const char* filter;       // "filter"/"range" index
    // Popped in order: the reload answer first, then the clean-up answer when that question comes.
    std::deque<bool> answers; // reload, then clean-up
    int questions;
    bool reloaded, cleaned;
};
void PrintTo(const ReloadCase& c, std::ostream* os) {
    *os << c.name;
}

class Reload : public Startup, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(Reload, QuestionsBeforeTheWindowShowsAndTheirAnswers) {
    const ReloadCase& c = GetParam();
    const Coverage saved = sampleCoverage();
    savePlot(dataDir(), saved);
    // Filter index "0" is the case that asks no clean-up question; index 13 is the 300 NM limit,
    // with 12 saved cells beyond it.
    write(dataDir() / "rizuzez.ini", std::string("[filter]\nrange=") + c.filter + "\n");
    dialogs.answers = c.answers;
    TForm1& f = start();

    ASSERT_EQ(static_cast<int>(dialogs.asked.size()), c.questions);
    const Asked& reload = dialogs.asked[0];
    EXPECT_EQ(reload.kind, "question");
    EXPECT_EQ(reload.caption, "rizuzez1");
    EXPECT_EQ(reload.text, "Do you want to reload the last saved radar plot?");
    EXPECT_EQ(reload.icon, Dialogs::Icon::Question);
    // Both questions are asked before the window is shown.
    EXPECT_FALSE(reload.windowShown);
    if (c.questions > 1) {
        const Asked& cleanUp = dialogs.asked[1];
        EXPECT_EQ(cleanUp.caption, "Rizuzez-1");
        EXPECT_EQ(cleanUp.text, "12 values exceeding 300 NM range. Clean up?");
        EXPECT_EQ(cleanUp.icon, Dialogs::Icon::Warning);
        EXPECT_FALSE(cleanUp.windowShown);
    }

    const Coverage& got = f.station().coverage;
    // Declining leaves the table all zero and the mode-S box empty.
    if (!c.reloaded) {
        EXPECT_TRUE(sameBytes(got.table, PlotTable{}));
        EXPECT_EQ(f.Edit10->text(), "");
        return;
    }
    EXPECT_EQ(f.Edit10->text(), "4CA2D6");
    EXPECT_EQ(f.Edit5->text(), "42.85");
    if (!c.cleaned) {
        EXPECT_TRUE(sameBytes(got.table, saved.table));
        EXPECT_EQ(got.furthest.distance, 321.0);
        return;
    }
    // Counts cells beyond the 300 NM limit and all non-empty cells: 40 saved less the 12 removed
    // gives 28, the furthest left being 139 NM (i = 39, 100 + 39).
    int beyond = 0, kept = 0;
    for (const auto& band : got.table) {
        for (const PlotCell& cell : band) {
            beyond += cell.distance > 300.0;
            kept += cell.distance > 0.0;
        }
    }
    EXPECT_EQ(beyond, 0);
    EXPECT_EQ(kept, 28);
    EXPECT_EQ(got.furthest.distance, 139.0); // the furthest cell left
}

const ReloadCase ReloadCases[] = {
    {"No", "13", {false}, 1, false, false},
    {"YesNeverFilterAsksNoCleanUp", "0", {true}, 1, true, false},
    {"YesThenCleanUpYes", "13", {true, true}, 2, true, true},
    {"YesThenCleanUpNo", "13", {true, false}, 2, true, false},
};

INSTANTIATE_TEST_SUITE_P(Window, Reload, ::testing::ValuesIn(ReloadCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Closing -------------------------------------------------------------------------------

TEST_F(Startup, ClosingWhileRunningWritesTheSettingsAndThePlot) {
    // The peer's listening port is put into the settings, so Start connects to this test's
    // station.
    Peer peer;
    // A comment line and an unknown section, which the rewrite at closing must keep (checked
    // below).
    write(dataDir() / "rizuzez.ini", "; the station in the garden\n[telnet]\nport=" +
                                         std::to_string(peer.port()) + "\n[mine]\nkept=1\n");
    TForm1& f = start();
    f.Saveevery12hours1->trigger();
    f.tbrange->setValue(180);
    f.tbalt->setValue(1);
    // Index 3 of the filter box comes back from the written settings as filterIndex 3.
    f.ComboBox1->setCurrentIndex(3);
    f.move(60, 70);
    f.Edit3->setText("37.50");
    f.Edit4->setText("15.07");
    f.Button1->click();
    ASSERT_TRUE(f.FeedRunning());
    ASSERT_TRUE(peer.accept());
    // A recorded feed is sent, and the test waits until it has produced a furthest position before
    // closing.
    peer.send(QByteArray::fromStdString(readFile(samplePath("modes1_sicily.sbs"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.station().coverage.furthest.distance > 0; }, 5000));
    // The port box is made writable so an invalid "30x99" can be typed; closing writes it
    // unchanged.
    f.Edit1->setReadOnly(false);
    f.Edit1->setText("30x99"); // written as typed

    // Closing stops the feed (lamp off, connection dropped), finishes saving and asks nothing.
    f.close();
    EXPECT_FALSE(f.ledbs->value());
    EXPECT_TRUE(peer.clientGone());
    EXPECT_FALSE(f.station().savingInProgress);
    EXPECT_TRUE(dialogs.asked.empty());

    const std::string ini = readFile(dataDir() / "rizuzez.ini");
    // rfind at position 0 is a starts-with test: the file must still open with its comment.
    EXPECT_EQ(ini.rfind("; the station in the garden", 0), 0u) << ini;
    EXPECT_NE(ini.find("kept=1"), std::string::npos);
    EXPECT_NE(ini.find("port=30x99\n"), std::string::npos);
    const Settings back = readSettings((dataDir() / "rizuzez.ini").string()).settings;
    EXPECT_EQ(back.left, 60);
    EXPECT_EQ(back.top, 70);
    EXPECT_EQ(back.displayRange, 180);
    EXPECT_EQ(back.band, 1);
    EXPECT_EQ(back.filterIndex, 3);
    EXPECT_EQ(back.autoSave.period, AutoSavePeriod::TwelveHours);
    EXPECT_EQ(back.latitude, "37.50");

    const Coverage loaded = loadDefault(dataDir());
    EXPECT_TRUE(sameBytes(loaded.table, f.station().coverage.table));
    // The hex file holds the mode-S box's text and CRLF.
    EXPECT_EQ(readFile(dataDir() / "rizuzez1.hex"), f.Edit10->text().toStdString() + "\r\n");
}

// A default plot that failed to load at start is not overwritten at closing: the whole set is
// moved aside, byte for byte, and the error box says where.
TEST_F(Startup, ClosingKeepsADamagedDefaultPlotAside) {
    savePlot(dataDir(), sampleCoverage());
    // The last byte of the .dat is dropped, so the default set no longer loads at start.
    std::string dat = readFile(dataDir() / "rizuzez1.dat");
    dat.pop_back();
    write(dataDir() / "rizuzez1.dat", dat);
    const std::string max = readFile(dataDir() / "rizuzez1.max");
    dialogs.answers = {true}; // reload: Yes
    TForm1& f = start();
    // Cell [0][0] held 310 NM in the saved sample; zero here shows the damaged set was not loaded
    // though the reload was answered yes.
    EXPECT_EQ(f.station().coverage.table[0][0].distance, 0.0);
    f.close();

    // The aside name carries the hand clock's date stamp, so the moved files can be named exactly.
    const std::string aside = "rizuzez1.damaged-" + formatDateTimeStamp(clock.now());
    EXPECT_EQ(readFile(dataDir() / (aside + ".dat")), dat);
    EXPECT_EQ(readFile(dataDir() / (aside + ".max")), max);
    // The fresh .dat written at closing is full size, 34560 bytes, where the damaged one was a
    // byte short.
    EXPECT_EQ(fs::file_size(dataDir() / "rizuzez1.dat"), 34560u);
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.back().kind, "error");
    EXPECT_TRUE(dialogs.asked.back().text.contains(QString::fromStdString(aside)))
        << dialogs.asked.back().text.toStdString();
}

TEST_F(Startup, ExitWritesNothing) {
    TForm1& f = start();
    f.Edit1->setText("31000");
    // A changed port and a non-empty cell give closing something it would write; Exit must write
    // neither.
    f.station().coverage.table[0][0].distance = 50.0;
    // Exit is triggered from inside the event loop once exec() runs, and exec() must return 0.
    QTimer::singleShot(0, f.Exit1, &QAction::trigger);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // Destroying the window must not write anything either, so the file checks come after it.
    form.reset();
    EXPECT_FALSE(fs::exists(dataDir() / "rizuzez.ini"));
    EXPECT_FALSE(fs::exists(dataDir() / "rizuzez1.dat"));
}

struct BlockedCase {
    const char* name;
    std::function<void(const fs::path& ini)> block;
    // Root ignores file permissions, so the read-only case would not fail for root.
    bool needsNonRoot; // root writes through file permissions
};
void PrintTo(const BlockedCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockedConfig : public Startup, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedConfig, PlotIsSavedAndTheFailureTold) {
    const BlockedCase& c = GetParam();
    if (c.needsNonRoot && ::geteuid() == 0) {
        GTEST_SKIP() << "root writes read-only files";
    }
    TForm1& f = start();
    const fs::path ini = dataDir() / "rizuzez.ini";
    c.block(ini);
    // A cell set just before closing shows that the plot is still saved when the settings cannot
    // be.
    f.station().coverage.table[2][90] = {123.0, 37.0, 17.5};
    f.close();

    EXPECT_FALSE(f.shutdownResult().config.ok);
    ASSERT_EQ(fs::file_size(dataDir() / "rizuzez1.dat"), 34560u);
    const Coverage loaded = loadDefault(dataDir());
    EXPECT_EQ(loaded.table[2][90].distance, 123.0);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "error");
    EXPECT_TRUE(dialogs.asked[0].text.startsWith("The settings were not saved"));
    // Owner permissions are restored so the temporary folder can be removed; the error_code form
    // keeps a failure here from throwing.
    std::error_code ec;
    fs::permissions(ini, fs::perms::owner_all, fs::perm_options::add, ec);
}

const BlockedCase BlockedCases[] = {
    {"DirectoryInTheWay", [](const fs::path& ini) { fs::create_directories(ini / "x"); }, false},
    {"ReadOnlyFile",
     [](const fs::path& ini) {
         std::ofstream(ini) << "[telnet]\nport=30003\n";
         fs::permissions(ini, fs::perms::owner_read);
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Window, BlockedConfig, ::testing::ValuesIn(BlockedCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct BadSettingsCase {
    const char* name;
    std::string ini;
    const char* problem; // after the file's path and ": "
    // True when the settings file must be left untouched at closing; false when it is rewritten
    // from the controls, as the ip check shows.
    bool keptAsItWas;    // at closing; else written back with the controls' values
};
void PrintTo(const BadSettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class BadSettings : public Startup, public ::testing::WithParamInterface<BadSettingsCase> {};

// Told in a message as the window starts; a file that cannot be read is never replaced by the
// defaults, and a bad value leaves the others in force.
TEST_P(BadSettings, AreToldAtStartAndNotLost) {
    const BadSettingsCase& c = GetParam();
    const fs::path ini = dataDir() / "rizuzez.ini";
    write(ini, c.ini);
    TForm1& f = start();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "error");
    EXPECT_EQ(dialogs.asked[0].text.toStdString(), ini.string() + ": " + c.problem);
    // Either way the port stays 30003: a file too large is read not at all, and a value out of
    // range is rejected while other values such as the ip stay in force.
    EXPECT_EQ(f.TelnetPort, 30003);
    f.close();
    if (c.keptAsItWas) {
        EXPECT_TRUE(readFile(ini) == c.ini);
    } else {
        EXPECT_NE(readFile(ini).find("ip=10.0.0.7\n"), std::string::npos) << readFile(ini);
    }
}

const BadSettingsCase BadSettingsCases[] = {
    {"Over4MB", "[telnet]\nip=10.0.0.7\nport=30104\n;" + std::string(5u << 20, 'x') + "\n",
     "more than 4 MB, too large for a settings file", true},
    {"PortOutOfRange", "[telnet]\nip=10.0.0.7\nport=99999999999\n",
     "[telnet] port: expected 1..65535, got 99999999999", false},
};

INSTANTIATE_TEST_SUITE_P(Window, BadSettings, ::testing::ValuesIn(BadSettingsCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Minimising without a notification area ------------------------------------------------

// Another program has the data folder: the window names it, and neither reads, finishes,
// tidies nor writes anything there, closing included.
TEST_F(Startup, ADataFolderInUseIsRefused) {
    // Besides the plot set, a pending .commit and a half-written .tmp are left, which the window
    // must neither finish nor tidy while the lock is held.
    savePlot(dataDir(), sampleCoverage());
    write(dataDir() / "rizuzez1.commit", readFile(dataDir() / "rizuzez1.set"));
    write(dataDir() / "rizuzez1.dat.tmp", "being written");
    // The lock is taken by this process under the name shown, so the message must show this
    // process's own pid.
    const DataDirLock holder(dataDir().string(), "rizuzez-cli run");
    ASSERT_TRUE(holder.held());
    // Maps each file name to its contents, so any file added, removed or changed shows in the
    // comparison.
    const auto listing = [this] {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(dataDir())) {
            files[e.path().filename().string()] = readFile(e.path());
        }
        return files;
    };
    const auto before = listing();

    // Built by hand without a user folder, so no other data folder can be taken, and FormCreate
    // must report failure.
    TForm1::Setup s;
    s.exeDir = QString::fromStdString(root.string());
    s.clock = &clock;
    s.dialogs = &dialogs;
    form = std::make_unique<ObservedForm>(s);
    dialogs.form = form.get();
    EXPECT_FALSE(form->FormCreate());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "error");
    EXPECT_TRUE(dialogs.asked[0].text.contains(
        QStringLiteral("is in use by rizuzez-cli run (pid %1)").arg(::getpid())))
        << dialogs.asked[0].text.toStdString();
    EXPECT_EQ(form->station().coverage.furthest.distance, 0.0);
    form->close();
    form.reset();
    // After closing and destroying the window, the folder must be as it was, file for file and
    // byte for byte.
    EXPECT_EQ(listing(), before);
}

TEST_F(Startup, WithoutANotificationAreaMinimiseIsPlain) {
    // Only runs where the desktop has no notification area.
    if (TSystrayStuff::trayAvailable()) {
        GTEST_SKIP() << "this desktop has a notification area";
    }
    TForm1& f = start();
    f.showMinimized();
    QTest::qWait(50);
    EXPECT_FALSE(f.SystrayStuff->IconShown());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.isMinimized());
}

TEST_F(Startup, TrayIconStepsAddAndRemoveOnceAndRestoreOnLeftClicksOnly) {
    TForm1& f = start();
    TSystrayStuff& tray = *f.SystrayStuff;
    EXPECT_EQ(tray.trayIcon()->toolTip(), "Rizuzez");
    EXPECT_FALSE(tray.trayIcon()->icon().isNull());
    // Adding twice still shows one icon, and removing later hides it in one step.
    tray.TaskBarAddIcon();
    tray.TaskBarAddIcon();
    EXPECT_TRUE(tray.IconShown());
    f.hide();
    // Context-menu and middle clicks leave the window hidden and the icon shown; only Trigger, the
    // left click, brings the window back and removes the icon.
    tray.TrayIconMessage(QSystemTrayIcon::Context);
    tray.TrayIconMessage(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(tray.IconShown());
    tray.TrayIconMessage(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(tray.IconShown());
    tray.TaskBarRemoveIcon(); // nothing shown: nothing happens
    EXPECT_FALSE(tray.IconShown());
}

} // namespace
