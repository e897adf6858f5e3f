// The configuration file "rizuzez.ini" and the fallback "basestation.ini": reading rules,
// the settings they hold, and the atomic write-back at close.
// SPDX-License-Identifier: MIT
#pragma once

#include "base/autosave.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace rizuzez {

// What the window's controls and menu check marks hold, as stored in the configuration.
struct Settings {
    std::string ip = "127.0.0.1";    // "telnet"/"ip": the feed host box
    std::int32_t telnetPort = 30003; // "telnet"/"port" as read: the port START uses
    std::string port = "30003";      // the port box as typed; written back unchecked
    int top = 100;                   // "window": top and left edge in pixels
    int left = 100;
    std::string latitude; // "homestation": the station position boxes, as typed
    std::string longitude;
    int filterIndex = 0;    // "filter"/"range": 0 "NEVER", 1 "180" ... 28 "450"
    bool logfile = false;   // "filter"/"logfile": log ignored messages
    int displayRange = 240; // "display"/"range": range bar, NM, 60..360
    int band = 4;           // "display"/"band": band bar, 0..3 one band, 4 all
    AutoSaveSettings autoSave;
    // "feed"/"reconnect": reconnect by itself when the base station drops the feed while
    // running. Written after the table; a program that does not know the key ignores it.
    bool reconnect = false;
    // "horizon"/"file": the theoretical-range file drawn on the plot; empty (and not written)
    // until one is chosen.
    std::string horizonFile;
    bool operator==(const Settings&) const = default;
};

// The filter list: 29 entries, "NEVER" then "180" to "450" in steps of 10.
inline constexpr int FilterEntryCount = 29;
std::string filterEntryText(int index);
// filterRange in NM for a list index: 999 for "NEVER" (and for an index outside the list,
// which the configuration reader never produces).
double filterRangeFromIndex(int index);

// Reading rules shared by both files. Integers: optional sign, then decimal digits, or hex
// digits after "$" or "0x"; the whole value must be consumed and fit 32 signed bits.
std::optional<std::int32_t> parseIniInteger(std::string_view text);
// Booleans are integers: 0 false, any other integer true.
std::optional<bool> parseIniBool(std::string_view text);
// Longest text value taken from a file, in bytes.
inline constexpr std::size_t MaxIniText = 2047;

// A settings file larger than this is not a settings file, and is not read.
inline constexpr std::uintmax_t MaxIniFileBytes = 4u << 20;

enum class IniFileState {
    Missing,    // no such file: every key takes its default
    Read,       // read (keys absent from it take their defaults)
    Unreadable, // present but not a readable regular file of at most MaxIniFileBytes: defaults
};

struct SettingsRead {
    Settings settings;
    IniFileState file = IniFileState::Missing;
    // What is wrong with the file, as one line for the operator that names it: "PATH: REASON"
    // when it is Unreadable ("PATH: a folder, not a settings file"), or, when read, for the
    // first key holding a value it cannot take ("PATH: [telnet] port: expected 1..65535, got
    // 99999999999"; that key takes its default). Empty when missing or read without fault.
    std::string problem;
};

// One key of the configuration file and the setting it holds: the one table that both reading
// and writing follow, so a key cannot be read under one name and written under another. A key's
// default is its setting's value in Settings{}.
struct ConfigKey {
    // A text box as typed: cut at MaxIniText on reading, written up to its first line break.
    struct Text {
        std::string Settings::*member;
    };
    // "telnet"/"port": read as an integer into telnetPort (the port box shows it in decimal),
    // written as the port box reads.
    struct PortBox {};
    // An integer: a value outside min..max is clamped, or with resetOutside takes the default.
    struct Integer {
        int Settings::*member;
        int min, max;
        bool resetOutside;
    };
    struct Flag {
        bool Settings::*member;
    };
    struct AutoSaveFlag {
        bool AutoSaveSettings::*member;
    };
    // One item of the AutoSave radio group: stored 1 checks it and unchecks the others, stored
    // 0 unchecks only itself (leaving none checked if it was the checked one).
    struct PeriodItem {
        AutoSavePeriod item;
    };
    using Field = std::variant<Text, PortBox, Integer, Flag, AutoSaveFlag, PeriodItem>;
    enum class Written {
        Always,
        Never,     // read only: "noauto"
        WhenGiven, // only when its text is not empty: "horizon"/"file"
    };

    const char* section;
    const char* key;
    Field field;
    Written written = Written::Always;

    // Applies the key's stored text (nullopt when absent: the default). A text that is not a
    // value of the key's kind (not an integer; for the port, not 1..65535) applies the default
    // too, and the reason is returned ("expected 1..65535, got 99999999999"); empty otherwise.
    std::string read(const std::optional<std::string>& stored, Settings& settings) const;
    // The text written for these settings.
    std::string text(const Settings& settings) const;
};

// Every key in the order read and written: "telnet" "ip", "port"; "window" "top", "left";
// "homestation" "latitude", "longitude"; "filter" "range", "logfile"; "display" "range", "band";
// "auto" "noauto", "every1hr", "every6hrs", "every12hrs", "every24hrs", "saveplotfile",
// "saveoutfile", "clearonsave"; "feed" "reconnect"; "horizon" "file".
std::span<const ConfigKey> configKeys();

// Reads the keys in their order, so of several intervals stored as 1 the last stays checked,
// and "noauto" stored 0 with no interval set leaves none checked. The range bar is kept within
// 60..360, the band bar within 0..4, and a filter index outside the list selects "NEVER". The
// port box text becomes telnetPort in decimal. Never blocks: a named pipe or a device in the
// file's place is Unreadable without being read.
SettingsRead readSettings(const std::string& path);

// The station position of "basestation.ini" (section "homestation"); empty texts when
// absent.
struct HomePosition {
    std::string latitude, longitude;
    IniFileState file = IniFileState::Missing;
    std::string problem; // as SettingsRead::problem, for the keys of "homestation"
};
HomePosition readHomeFallback(const std::string& path);

// When the latitude box is empty, both position boxes take the fallback file's values
// (empty when absent), even if a longitude was configured. True when the fallback applied;
// `problem` (when given) then receives the fallback file's HomePosition::problem.
bool applyHomeFallback(Settings& settings, const std::string& fallbackPath,
                       std::string* problem = nullptr);

struct ConfigWriteResult {
    bool ok = false;
    std::string error; // why the file was left as it was, for the operator
};

// Writes the keys in their order ("noauto" never, "horizon"/"file" once chosen) into the file's
// current content, so unknown sections, keys and comments survive; the file is replaced
// through a temporary file and a rename, so a failure leaves the old file whole. A file that exists
// but cannot be read, or is write-protected, is left alone and reported.
ConfigWriteResult writeSettings(const std::string& path, const Settings& settings);

std::string configPath(const std::string& dataDir);       // dataDir + "rizuzez.ini"
std::string homeFallbackPath(const std::string& dataDir); // dataDir + "basestation.ini"

} // namespace rizuzez
