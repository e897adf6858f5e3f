// The configuration file in a real folder: every reading rule of the key table, the
// write-back order, what survives a write, the fallback position file and failed writes.
// SPDX-License-Identifier: MIT
#include "app/config.h"

#include "support/fakeclock.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace rizuzez;
using namespace rizuzez::testing;
using namespace std::string_literals;

namespace {

// One reading rule: the file's bytes, the change it should make to default Settings (nullptr for
// none), and the expected problem text without the path prefix, empty when the file raises no
// problem.
struct ReadCase {
    const char* name;
    std::string ini;                       // file content
    std::function<void(Settings&)> expect; // applied to the defaults
    const char* problem = "";              // after the file's name and ": "
};

// A null change leaves the defaults as they are, which is how a case says the file must be
// ignored.
Settings defaultsWith(const std::function<void(Settings&)>& change) {
    Settings s;
    if (change) {
        change(s);
    }
    return s;
}

// Reading a port sets both the number and the port box's text, so an expected port must set both.
auto port(std::int32_t p) {
    return [p](Settings& s) {
        s.telnetPort = p;
        s.port = std::to_string(p);
    };
}

auto period(AutoSavePeriod p) {
    return [p](Settings& s) { s.autoSave.period = p; };
}

// 3000 characters, more than the 2047 kept of a text value.
const std::string LongText(3000, 'x');

// Numbers are read as decimal with an optional sign, or as hex after $, 0x or 0X, so $7531 is
// 30001; a value out of range is reported, clamped (display range to 60..360, band -1 to 0) or
// silently ignored (filter index 29, band 7), as each row shows.
const ReadCase ReadCases[] = {
    {"EmptyFile", "", nullptr},
    {"OtherSectionsOnly", "[telnet2]\nport=1\n", nullptr},
    {"NamesIgnoreCase", "[TELNET]\nIP=10.0.0.1\nPort=30005\n[HomeStation]\nLATITUDE=52.5\n",
     [](Settings& s) {
         s.ip = "10.0.0.1";
         // "Port" with a capital letter still reads, because key names are matched without regard
         // to case.
         port(30005)(s);
         // The latitude is kept as text, not parsed.
         s.latitude = "52.5";
     }},
    {"ValuesTrimmed", "[telnet]\nip =  host.example  \nport = 30010 \n",
     [](Settings& s) {
         s.ip = "host.example";
         port(30010)(s);
     }},
    {"EmptyTextIsEmpty", "[telnet]\nip=\n", [](Settings& s) { s.ip = ""; }},
    {"TextCutAt2047", "[homestation]\nlatitude=" + LongText + "\n",
     [](Settings& s) { s.latitude = std::string(2047, 'x'); }},
    {"PortDollarHex", "[telnet]\nport=$7531\n", port(30001)},
    {"Port0xHex", "[telnet]\nport=0x7532\n", port(30002)},
    {"Port0XHex", "[telnet]\nport=0X7534\n", port(30004)},
    {"PortSigned", "[telnet]\nport=+30011\n", port(30011)},
    {"PortFirst", "[telnet]\nport=1\n", port(1)},
    {"PortLast", "[telnet]\nport=65535\n", port(65535)},
    // A port no feed can have is told, and the feed is not sought elsewhere meanwhile.
    {"PortZero", "[telnet]\nport=0\n", nullptr, "[telnet] port: expected 1..65535, got 0"},
    {"PortBeyondLast", "[telnet]\nport=65536\n", nullptr,
     "[telnet] port: expected 1..65535, got 65536"},
    {"PortNegative", "[telnet]\nport=-5\n", nullptr, "[telnet] port: expected 1..65535, got -5"},
    {"PortWord", "[telnet]\nport=abc\n", nullptr, "[telnet] port: expected 1..65535, got abc"},
    {"PortTrailingJunk", "[telnet]\nport=12abc\n", nullptr,
     "[telnet] port: expected 1..65535, got 12abc"},
    {"PortDecimalPoint", "[telnet]\nport=3.5\n", nullptr,
     "[telnet] port: expected 1..65535, got 3.5"},
    {"PortEmpty", "[telnet]\nport=\n", nullptr, "[telnet] port: expected 1..65535, got nothing"},
    {"PortPrefixOnly", "[telnet]\nport=$\n", nullptr, "[telnet] port: expected 1..65535, got $"},
    {"Port0xOnly", "[telnet]\nport=0x\n", nullptr, "[telnet] port: expected 1..65535, got 0x"},
    {"PortHexWithoutPrefix", "[telnet]\nport=7531h\n", nullptr,
     "[telnet] port: expected 1..65535, got 7531h"},
    {"PortBeyond32Bits", "[telnet]\nport=99999999999\n", nullptr,
     "[telnet] port: expected 1..65535, got 99999999999"},
    {"PortLowest32Bits", "[telnet]\nport=-2147483648\n", nullptr,
     "[telnet] port: expected 1..65535, got -2147483648"},
    {"WindowEdges", "[window]\ntop=-20\nleft=$10\n",
     [](Settings& s) {
         // A negative window position is kept as it is.
         s.top = -20;
         // "$10" is hexadecimal: 16.
         s.left = 16;
     }},
    {"FilterIndex", "[filter]\nrange=13\n", [](Settings& s) { s.filterIndex = 13; }},
    {"FilterLastIndex", "[filter]\nrange=28\n", [](Settings& s) { s.filterIndex = 28; }},
    {"FilterIndexBeyondList", "[filter]\nrange=29\n", nullptr},
    {"FilterIndexNone", "[filter]\nrange=-1\n", nullptr},
    {"LogOne", "[filter]\nlogfile=1\n", [](Settings& s) { s.logfile = true; }},
    {"LogAnyInteger", "[filter]\nlogfile=-7\n", [](Settings& s) { s.logfile = true; }},
    {"LogHexZero", "[filter]\nlogfile=0x0\n", nullptr},
    {"LogWordTrue", "[filter]\nlogfile=true\n", nullptr,
     "[filter] logfile: expected 0 or 1, got true"},
    {"RangeAboveBar", "[display]\nrange=500\n", [](Settings& s) { s.displayRange = 360; }},
    {"RangeBelowBar", "[display]\nrange=10\n", [](Settings& s) { s.displayRange = 60; }},
    {"RangeOffStep", "[display]\nrange=75\n", [](Settings& s) { s.displayRange = 75; }},
    {"RangeWord", "[display]\nrange=far\n", nullptr,
     "[display] range: expected an integer, got far"},
    // The first bad key is told; every other key is read all the same.
    {"FirstOfTwoBadKeys", "[telnet]\nip=10.9.9.9\nport=x\n[display]\nrange=far\n",
     [](Settings& s) { s.ip = "10.9.9.9"; }, "[telnet] port: expected 1..65535, got x"},
    {"BandAboveBar", "[display]\nband=7\n", nullptr},
    {"BandBelowBar", "[display]\nband=-1\n", [](Settings& s) { s.band = 0; }},
    {"BandOne", "[display]\nband=1\n", [](Settings& s) { s.band = 1; }},
    {"OneHour", "[auto]\nevery1hr=1\n", period(AutoSavePeriod::OneHour)},
    {"SixAndTwentyFourHours", "[auto]\nevery6hrs=1\nevery24hrs=1\n",
     period(AutoSavePeriod::TwentyFourHours)},
    {"NothingChecked", "[auto]\nnoauto=0\nevery1hr=0\nevery6hrs=0\nevery12hrs=0\nevery24hrs=0\n",
     period(AutoSavePeriod::EveryPass)},
    {"NoautoZeroAlone", "[auto]\nnoauto=0\n", period(AutoSavePeriod::EveryPass)},
    // An open header ends at its line, as the writer ends it: "[auto" is no section.
    {"OpenHeaderEndsAtItsLine", "[\n[auto]\nnoauto=0\nevery1hr=1\n",
     period(AutoSavePeriod::OneHour)},
    {"IntervalZeroKeepsNoauto", "[auto]\nnoauto=1\nevery12hrs=0\n", nullptr},
    {"NoautoWordIsDefault", "[auto]\nnoauto=no\n", nullptr,
     "[auto] noauto: expected 0 or 1, got no"},
    {"Options", "[auto]\nsaveplotfile=0\nsaveoutfile=0\nclearonsave=1\n",
     [](Settings& s) {
         s.autoSave.plotFiles = false;
         s.autoSave.outline = false;
         s.autoSave.clearAfter = true;
     }},
    {"CrLfLines", "[telnet]\r\nip=10.1.1.1\r\nport=30100\r\n",
     [](Settings& s) {
         // The CR of each CR LF is not part of the value.
         s.ip = "10.1.1.1";
         port(30100)(s);
     }},
    {"Utf8Signature", "\xEF\xBB\xBF[telnet]\nip=10.2.2.2\n",
     [](Settings& s) { s.ip = "10.2.2.2"; }},
    {"CommentsIgnored", "; settings\n[telnet]\n;port=1\nport=30200\n", port(30200)},
    {"ReconnectOn", "[feed]\nreconnect=1\n", [](Settings& s) { s.reconnect = true; }},
    {"ReconnectWordIsDefault", "[feed]\nreconnect=yes\n", nullptr,
     "[feed] reconnect: expected 0 or 1, got yes"},
};

class ConfigRead : public ::testing::TestWithParam<ReadCase> {};

// Each case gets a fresh folder, and the whole Settings object is compared, so a key read into the
// wrong field also fails.
TEST_P(ConfigRead, ReadsKeyByKey) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    writeFile(ini, GetParam().ini);
    const SettingsRead r = readSettings(ini.string());
    EXPECT_EQ(r.file, IniFileState::Read);
    EXPECT_EQ(r.settings, defaultsWith(GetParam().expect));
    const std::string problem = GetParam().problem;
    // A problem is reported as the file's path, then ": ", then the case's text.
    EXPECT_EQ(r.problem, problem.empty() ? "" : ini.string() + ": " + problem);
}

INSTANTIATE_TEST_SUITE_P(Rules, ConfigRead, ::testing::ValuesIn(ReadCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Config, MissingOrUnreadableFileGivesDefaults) {
    TempDir dir;
    SettingsRead r = readSettings((dir.path() / "rizuzez.ini").string());
    // A missing file is not a problem: the defaults come back with the state Missing.
    EXPECT_EQ(r.file, IniFileState::Missing);
    EXPECT_EQ(r.settings, Settings{});
    EXPECT_EQ(r.settings.ip, "127.0.0.1");
    EXPECT_EQ(r.settings.telnetPort, 30003);
    EXPECT_EQ(r.settings.port, "30003");
    EXPECT_EQ(r.settings.left, 100);
    EXPECT_EQ(r.settings.top, 100);
    EXPECT_EQ(filterEntryText(r.settings.filterIndex), "NEVER");
    EXPECT_FALSE(r.settings.logfile);
    EXPECT_EQ(r.settings.displayRange, 240);
    EXPECT_EQ(r.settings.band, 4);
    EXPECT_EQ(r.settings.autoSave, AutoSaveSettings{});

    // A folder at the file's path cannot be read as a file, which gives Unreadable, again with the
    // defaults.
    fs::create_directories(dir.path() / "rizuzez.ini"); // a folder in the way
    r = readSettings((dir.path() / "rizuzez.ini").string());
    EXPECT_EQ(r.file, IniFileState::Unreadable);
    EXPECT_EQ(r.settings, Settings{});
}

// Index 0 shows NEVER and means 999 NM; indices 1, 13 and 28 give 180, 300 and 450, which fit 170
// + 10 * index.
TEST(Config, FilterList) {
    EXPECT_EQ(filterEntryText(0), "NEVER");
    EXPECT_EQ(filterEntryText(1), "180");
    EXPECT_EQ(filterEntryText(13), "300");
    EXPECT_EQ(filterEntryText(28), "450");
    EXPECT_EQ(filterRangeFromIndex(0), 999.0);
    EXPECT_EQ(filterRangeFromIndex(1), 180.0);
    EXPECT_EQ(filterRangeFromIndex(13), 300.0);
    EXPECT_EQ(filterRangeFromIndex(28), 450.0);
}

// Differs from the defaults in every written key except telnetPort, autoSave.plotFiles and
// horizonFile, which EveryKeyRoundTrips changes itself.
Settings sampleSettings() {
    Settings s;
    s.ip = "192.168.1.20";
    s.port = "30104";
    s.top = 12;
    s.left = -8;
    s.latitude = "37.50";
    s.longitude = "15.07";
    s.filterIndex = 13;
    s.logfile = true;
    s.displayRange = 120;
    s.band = 2;
    s.autoSave.period = AutoSavePeriod::SixHours;
    s.autoSave.outline = false;
    s.autoSave.clearAfter = true;
    s.reconnect = true;
    return s;
}

// Sections come in a fixed order with two blank lines between them, and the auto-save period is
// written only as its four interval items, never as noauto.
TEST(Config, WritesTheTableInOrderWithoutNoauto) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    const ConfigWriteResult w = writeSettings(ini.string(), sampleSettings());
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(readFile(ini), "[telnet]\n"
                             "ip=192.168.1.20\n"
                             "port=30104\n"
                             "\n\n"
                             "[window]\n"
                             "top=12\n"
                             "left=-8\n"
                             "\n\n"
                             "[homestation]\n"
                             "latitude=37.50\n"
                             "longitude=15.07\n"
                             "\n\n"
                             "[filter]\n"
                             "range=13\n"
                             "logfile=1\n"
                             "\n\n"
                             "[display]\n"
                             "range=120\n"
                             "band=2\n"
                             "\n\n"
                             "[auto]\n"
                             "every1hr=0\n"
                             "every6hrs=1\n"
                             "every12hrs=0\n"
                             "every24hrs=0\n"
                             "saveplotfile=1\n"
                             "saveoutfile=0\n"
                             "clearonsave=1\n"
                             "\n\n"
                             "[feed]\n"
                             "reconnect=1\n");
    // The port text 30104 is also read back into telnetPort, so the expected settings must carry
    // it.
    Settings expected = sampleSettings();
    expected.telnetPort = 30104;
    EXPECT_EQ(readSettings(ini.string()).settings, expected);
}

// The defaults write the position keys present but empty, and the filter as index 0 rather than
// its text NEVER.
TEST(Config, WritesTheDefaultsAsEver) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    ASSERT_TRUE(writeSettings(ini.string(), Settings{}).ok);
    EXPECT_EQ(readFile(ini), "[telnet]\n"
                             "ip=127.0.0.1\n"
                             "port=30003\n"
                             "\n\n"
                             "[window]\n"
                             "top=100\n"
                             "left=100\n"
                             "\n\n"
                             "[homestation]\n"
                             "latitude=\n"
                             "longitude=\n"
                             "\n\n"
                             "[filter]\n"
                             "range=0\n"
                             "logfile=0\n"
                             "\n\n"
                             "[display]\n"
                             "range=240\n"
                             "band=4\n"
                             "\n\n"
                             "[auto]\n"
                             "every1hr=0\n"
                             "every6hrs=0\n"
                             "every12hrs=0\n"
                             "every24hrs=0\n"
                             "saveplotfile=1\n"
                             "saveoutfile=1\n"
                             "clearonsave=0\n"
                             "\n\n"
                             "[feed]\n"
                             "reconnect=0\n");
    EXPECT_EQ(readSettings(ini.string()).settings, Settings{});
}

// Every key holds a value other than its default here (the radio group's items, of which one
// is checked at a time, in the test below), so a key read under one name and written under
// another, or not written at all, cannot pass the round trip.
TEST(Config, EveryKeyRoundTrips) {
    // These three lines give the sample a non-default value in every key.
    Settings s = sampleSettings();
    s.telnetPort = 30104; // as the port box reads
    s.autoSave.plotFiles = false;
    s.horizonFile = "/srv/horizon.json";
    const Settings defaults;
    for (const ConfigKey& k : configKeys()) {
        // The period items are skipped: in a radio group only one item can differ from its default
        // at a time, which the next test covers.
        if (std::holds_alternative<ConfigKey::PeriodItem>(k.field)) {
            continue;
        }
        // A key whose text equals the default's could be dropped by the writer and still pass the
        // round trip.
        EXPECT_NE(k.text(s), k.text(defaults)) << k.section << "/" << k.key;
    }
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    ASSERT_TRUE(writeSettings(ini.string(), s).ok);
    EXPECT_EQ(readSettings(ini.string()).settings, s);
}

TEST(Config, EveryAutoSavePeriodRoundTripsButNoneChecked) {
    using enum AutoSavePeriod;
    // "noauto" is never written: a file the program wrote with no item checked reads as
    // "No auto save".
    const std::pair<AutoSavePeriod, AutoSavePeriod> cases[] = {
        {Off, Off},
        {OneHour, OneHour},
        {SixHours, SixHours},
        {TwelveHours, TwelveHours},
        {TwentyFourHours, TwentyFourHours},
        {EveryPass, Off},
    };
    // A fresh folder for each case, so every write starts with no file.
    for (const auto& [written, read] : cases) {
        TempDir dir;
        const fs::path ini = dir.path() / "rizuzez.ini";
        Settings s;
        s.autoSave.period = written;
        ASSERT_TRUE(writeSettings(ini.string(), s).ok);
        // EveryPass is written with every item as 0 and reads back as Off, the default.
        EXPECT_EQ(readSettings(ini.string()).settings.autoSave.period, read)
            << static_cast<int>(written);
    }
}

// The [horizon] section is added after [feed] only when a file is chosen; the defaults file above
// has none.
TEST(Config, TheoreticalRangeFileIsWrittenOnceChosen) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    Settings s = sampleSettings();
    s.horizonFile = "/srv/up in the air.json";
    ASSERT_TRUE(writeSettings(ini.string(), s).ok);
    const std::string text = readFile(ini);
    // The path is written as it stands, spaces included.
    EXPECT_EQ(text.substr(text.find("[feed]")),
              "[feed]\nreconnect=1\n\n\n[horizon]\nfile=/srv/up in the air.json\n");
    EXPECT_EQ(readSettings(ini.string()).settings.horizonFile, s.horizonFile);
}

// The port box text is written exactly as typed; on reading, the malformed 30x03 leaves telnetPort
// at its default 30003.
TEST(Config, PortBoxIsWrittenAsTyped) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    Settings s;
    s.port = "30x03";
    ASSERT_TRUE(writeSettings(ini.string(), s).ok);
    EXPECT_NE(readFile(ini).find("port=30x03\n"), std::string::npos);
    EXPECT_EQ(readSettings(ini.string()).settings.telnetPort, 30003);
}

// A value is written on one line: only the text before the first line break reads back, and the
// forged port never takes effect.
TEST(Config, LineBreaksInTextCannotForgeKeys) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    Settings s;
    s.latitude = "52.5\n[telnet]\nport=1";
    ASSERT_TRUE(writeSettings(ini.string(), s).ok);
    const Settings back = readSettings(ini.string()).settings;
    EXPECT_EQ(back.latitude, "52.5");
    EXPECT_EQ(back.telnetPort, 30003);
}

// Hand edits in the file: comments, an unknown key and section, and a section header in mixed
// case.
TEST(Config, UnknownKeysAndCommentsSurvive) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    writeFile(ini, "; Rizuzez settings, edited by hand\r\n"
                   "\r\n"
                   "[Telnet]\r\n"
                   "; the receiver in the loft\r\n"
                   "IP=10.0.0.5\r\n"
                   "colour=blue\r\n"
                   "[auto]\r\n"
                   "noauto=0\r\n"
                   "[mine]\r\n"
                   "x=1\r\n"
                   "; kept at the end\r\n");
    ASSERT_TRUE(writeSettings(ini.string(), sampleSettings()).ok);
    const std::string text = readFile(ini);
    // The existing [Telnet] header keeps its case, and its known key is rewritten in place under
    // the same spelling, IP.
    for (const char* kept :
         {"; Rizuzez settings, edited by hand", "[Telnet]", "; the receiver in the loft",
          "IP=192.168.1.20", "colour=blue", "noauto=0", "[mine]", "x=1", "; kept at the end"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    }
    // The old value is replaced, not kept beside the new one.
    EXPECT_EQ(text.find("10.0.0.5"), std::string::npos);
    EXPECT_EQ(text.find("[telnet]"), std::string::npos) << "section written twice";
    // The trailing comment stays after [mine], the section it followed.
    EXPECT_LT(text.find("[mine]"), text.find("; kept at the end"));
    // Written again, the file does not grow.
    ASSERT_TRUE(writeSettings(ini.string(), sampleSettings()).ok);
    // A second write must give the same bytes, so nothing gets appended on each write.
    EXPECT_EQ(readFile(ini), text);
    Settings expected = sampleSettings();
    expected.telnetPort = 30104;
    EXPECT_EQ(readSettings(ini.string()).settings, expected);
}

// A file holding only a comment: the comment stays at the very start, appears once, and the
// settings sections follow it.
TEST(Config, CommentOnlyFileKeepsItsComments) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    writeFile(ini, "; nothing here yet\n");
    ASSERT_TRUE(writeSettings(ini.string(), Settings{}).ok);
    const std::string text = readFile(ini);
    EXPECT_EQ(text.rfind("; nothing here yet\n", 0), 0u) << text;
    EXPECT_EQ(text.find("; nothing here yet", 1), std::string::npos) << text;
    EXPECT_EQ(readSettings(ini.string()).settings, Settings{});
}

// "[mine" has no closing bracket; the writer closes it and writes "x = 1" as "x=1".
TEST(Config, AnUnclosedSectionHeaderIsClosedAndTheFileStaysTheSame) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    writeFile(ini, "; mine\r\n[mine\r\nx = 1\r\n[telnet]\r\nport=30104\r\n");
    ASSERT_TRUE(writeSettings(ini.string(), sampleSettings()).ok);
    const std::string once = readFile(ini);
    EXPECT_NE(once.find("[mine]\nx=1\n"), std::string::npos) << once;
    ASSERT_TRUE(writeSettings(ini.string(), sampleSettings()).ok);
    EXPECT_EQ(readFile(ini), once); // it used to grow by a line with every write
    Settings expected = sampleSettings();
    expected.telnetPort = 30104; // the port box as written, read back as START's port
    EXPECT_EQ(readSettings(ini.string()).settings, expected);
}

// Files the settings writer must write back the same way every time: written once, read and
// written again, the bytes stay and so do the settings.
struct StableCase {
    const char* name;
    std::string ini;
};

const StableCase StableCases[] = {
    // A nameless header with nothing under it used to leave a blank separator on the first
    // write that the second write no longer found.
    {"NamelessHeaderLast", "[telnet]\nport=30104\n[]\n"},
    {"BlankNameBetweenSections", "[telnet]\nport=30104\n[ ]\n[mine]\nx=1\n"},
    {"NamelessHeaderWithKeys", "[telnet]\nport=30104\n[]\nx=1\n"},
    {"NamelessHeaderWithComment", "[telnet]\nport=30104\n; why\n[]\n"},
    // SimpleIni ends a line at a lone CR too: the open header is closed there.
    {"OpenHeaderEndedByACarriageReturn", "; mine\r\n[mine\r\fx = 0\r\n[telnet]\r\nport=30104\r\n"},
    // SimpleIni takes a comment for the file's own only at the very start of the text.
    {"CommentsOnly", "; a\n\n; b"},
    {"IndentedCommentsOnlyAfterASignature", "\xEF\xBB\xBF ;c\r\n\t# d\r\n"},
    {"BlankLinesBeforeTheFirstComment", "\n  ; c\n[mine]\nx=1\n"},
    {"SignatureThenABlankLine", "\xEF\xBB\xBF\n; c\n[mine]\nx=1\n"},
    // SimpleIni writes a blank line before a key's comment; at the start of the file, that
    // blank line used to be stripped on the next write and the comment read as the file's own.
    {"CommentedKeyBeforeTheFirstHeader", "no value here\n; c\nx=1\n[telnet]\nport=30104\n"},
    // A NUL byte ends the text: what follows is neither read nor written back.
    {"NulEndsTheText", "[telnet]\nport=30104\n\0\n; after\n[mine]\nx=1\n"s},
    // As the fuzzer found it: stray bytes, a header run on after its bracket, a nameless one
    // and NUL bytes.
    {"FuzzerFinding", "[telnet]\n"
                      "ip=127.0.0.1\n"
                      "port=30003\n"
                      "[window]\n"
                      "top=10\n"
                      "l\x9B\x99\x8B\xBF"
                      "20\n"
                      "[homestation][filtns\n"
                      "lat)tuee=52.3\n"
                      "longitude=4.76\n"
                      "[]ge=\0\0\0\0gfotffle=1\n"
                      "saveoutfile=0\n"
                      "clearonsave=0\n"
                      "[fee\xFF]\n"
                      "rec+onnect=1\n"s},
};

// Lets gtest print a case by its name only, rather than its bytes, which include NULs and stray
// high bytes.
void PrintTo(const StableCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigStable : public ::testing::TestWithParam<StableCase> {};

// Read, write, read, write: the settings must survive the first write, and the second write must
// not change the bytes.
TEST_P(ConfigStable, SecondWriteGivesTheSameBytes) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    writeFile(ini, GetParam().ini);
    const Settings first = readSettings(ini.string()).settings;
    ASSERT_TRUE(writeSettings(ini.string(), first).ok);
    const std::string once = readFile(ini);
    EXPECT_EQ(readSettings(ini.string()).settings, first);
    ASSERT_TRUE(writeSettings(ini.string(), first).ok);
    EXPECT_EQ(readFile(ini), once);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigStable, ::testing::ValuesIn(StableCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The second [telnet] after the NUL would set ip if it were read; ip stays at its default.
TEST(Config, WhatFollowsANulIsNotRead) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    writeFile(ini, "[telnet]\nport=30104\n\0[telnet]\nip=10.0.0.9\n"s);
    const Settings s = readSettings(ini.string()).settings;
    EXPECT_EQ(s.telnetPort, 30104);
    EXPECT_EQ(s.ip, "127.0.0.1");
    ASSERT_TRUE(writeSettings(ini.string(), s).ok);
    // The write drops the NUL and everything after it.
    EXPECT_EQ(readFile(ini).find('\0'), std::string::npos);
    EXPECT_EQ(readFile(ini).find("10.0.0.9"), std::string::npos);
}

// The link stays a link, and the settings land in the file it points to.
TEST(Config, WritesThroughASymbolicLink) {
    TempDir dir;
    writeFile(dir.path() / "real.ini", "[mine]\nx=1\n");
    fs::create_symlink(dir.path() / "real.ini", dir.path() / "rizuzez.ini");
    ASSERT_TRUE(writeSettings((dir.path() / "rizuzez.ini").string(), sampleSettings()).ok);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "rizuzez.ini"));
    EXPECT_NE(readFile(dir.path() / "real.ini").find("ip=192.168.1.20"), std::string::npos);
}

// A link whose target is anything but an ordinary file of this user must make the write fail,
// leaving both the link and the target alone.
TEST(Config, RefusesToWriteThroughALinkToAnythingButTheUsersOwnFile) {
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& dir)> target; // made in dir; empty: skip
    };
    const Case cases[] = {
        {"regular_file_of_another_user",
         [](const fs::path& dir) {
             const fs::path p = dir / "theirs.ini";
             writeFile(p, "[system]\nkeep=1\n");
             // Only root can give a file away; as anyone else, the case needs no file of ours.
             return ::geteuid() == 0 && ::chown(p.c_str(), 65534, 65534) == 0 ? p : fs::path();
         }},
        {"folder",
         [](const fs::path& dir) {
             fs::create_directories(dir / "sub");
             return dir / "sub";
         }},
        {"fifo",
         [](const fs::path& dir) {
             const fs::path p = dir / "pipe";
             return ::mkfifo(p.c_str(), 0644) == 0 ? p : fs::path();
         }},
        {"nothing", [](const fs::path& dir) { return dir / "missing.ini"; }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path target = c.target(dir.path());
        // An empty path means the case cannot be set up here, so it is skipped rather than failed.
        if (target.empty()) {
            continue;
        }
        // A snapshot of the target, empty for anything that is not a regular file.
        const std::string before = fs::is_regular_file(target) ? readFile(target) : "";
        const fs::path ini = dir.path() / "rizuzez.ini";
        fs::create_symlink(target, ini);
        const ConfigWriteResult w = writeSettings(ini.string(), sampleSettings());
        EXPECT_FALSE(w.ok) << c.name;
        EXPECT_NE(w.error.find("not a regular file owned by this user"), std::string::npos)
            << c.name << ": " << w.error;
        EXPECT_TRUE(fs::is_symlink(ini)) << c.name;
        // The target's content must be unchanged; a folder or fifo compares as empty both times.
        EXPECT_EQ(fs::exists(target) && fs::is_regular_file(target) ? readFile(target) : "", before)
            << c.name;
        // The dangling link must not be followed to create missing.ini.
        EXPECT_FALSE(fs::exists(dir.path() / "missing.ini")) << c.name;
    }
}

TEST(Config, FailedWriteLeavesTheFileAndSaysWhy) {
    TempDir dir;
    const fs::path ini = dir.path() / "rizuzez.ini";
    fs::create_directories(ini); // a folder in the way: fails for root as well
    ConfigWriteResult w = writeSettings(ini.string(), sampleSettings());
    EXPECT_FALSE(w.ok);
    EXPECT_FALSE(w.error.empty());
    // The failed write leaves the folder where it was.
    EXPECT_TRUE(fs::is_directory(ini));
    fs::remove(ini);

    writeFile(ini, "[telnet]\nport=30001\n");
    // Read-only for everyone, so the write must be refused.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    w = writeSettings(ini.string(), sampleSettings());
    if (::geteuid() != 0) { // root writes read-only files
        EXPECT_FALSE(w.ok);
        // The message gives the cause: the file is write-protected.
        EXPECT_NE(w.error.find("write-protected"), std::string::npos) << w.error;
        EXPECT_EQ(readFile(ini), "[telnet]\nport=30001\n");
    }
    // Neither failure leaves a .tmp file behind in the folder.
    for (const auto& e : fs::directory_iterator(dir.path())) {
        EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    }
}

// config is the main file and basestation the optional fallback; lat and lon are the results
// expected, and applied is what applyHomeFallback must return.
struct FallbackCase {
    const char* name;
    std::string config;      // rizuzez.ini
    const char* basestation; // nullptr: no such file
    const char* lat;
    const char* lon;
    bool applied;
};

// The fallback is used only when latitude is empty: then both coordinates come from
// basestation.ini, replacing the configured longitude of 99, and a key or file that is missing
// leaves them empty.
const FallbackCase FallbackCases[] = {
    {"BothFromBasestation", "[homestation]\nlongitude=99\n",
     "[homestation]\nlatitude=37.5\nlongitude=15.07\n", "37.5", "15.07", true},
    {"SectionNameAnyCase", "", "[HomeStation]\nLatitude=51.1\nLongitude=-0.2\n", "51.1", "-0.2",
     true},
    {"OnlyLatitudeThere", "[homestation]\nlongitude=99\n", "[homestation]\nlatitude=37.5\n", "37.5",
     "", true},
    {"NoFileEmptiesBoth", "[homestation]\nlongitude=99\n", nullptr, "", "", true},
    {"ConfiguredLatitudeWins", "[homestation]\nlatitude=40\n",
     "[homestation]\nlatitude=37.5\nlongitude=15.07\n", "40", "", false},
};

class HomeFallback : public ::testing::TestWithParam<FallbackCase> {};

// Both file names come from configPath and homeFallbackPath, so the test depends on those
// functions naming rizuzez.ini and basestation.ini in the folder.
TEST_P(HomeFallback, OnlyAnEmptyLatitudeAsksTheFallback) {
    const FallbackCase& c = GetParam();
    TempDir dir;
    writeFile(dir.path() / "rizuzez.ini", c.config);
    if (c.basestation) {
        writeFile(dir.path() / "basestation.ini", c.basestation);
    }
    Settings s = readSettings(configPath(dir.str())).settings;
    EXPECT_EQ(applyHomeFallback(s, homeFallbackPath(dir.str())), c.applied);
    EXPECT_EQ(s.latitude, c.lat);
    EXPECT_EQ(s.longitude, c.lon);
}

INSTANTIATE_TEST_SUITE_P(Cases, HomeFallback, ::testing::ValuesIn(FallbackCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
