// Configuration reading and writing on top of SimpleIni.
// SPDX-License-Identifier: MIT
#include "app/config.h"

#include "coverage/plotfiles.h"

#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace rizuzez {
namespace fs = std::filesystem;

namespace {

// How many times at most the settings are rendered into their own rendering (writeSettings).
constexpr int MaxRenderings = 4;

// Why a file could not be read, for the operator: empty when it was read or is missing.
struct FileRead {
    IniFileState state = IniFileState::Missing;
    std::string reason;
};

// What stands where a file is expected, when it is not a regular file.
std::string notAFile(mode_t mode) {
    const char* what = S_ISDIR(mode)                    ? "a folder"
                       : S_ISFIFO(mode)                 ? "a named pipe"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "not a regular file";
    return std::string(what) + ", not a settings file";
}

// Reads a settings file whole. Opened without blocking (a named pipe with no writer would
// wait for ever) and refused unless it is a regular file of at most MaxIniFileBytes; read up
// to one byte beyond that, whatever its size said, so a file that grows cannot hold it.
FileRead readWholeFile(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file, or a folder on the way that is missing: the defaults, as ever.
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};
        }
        return {IniFileState::Unreadable, std::string("cannot open: ") + std::strerror(errno)};
    }
    FileRead r{IniFileState::Unreadable, {}};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.reason = std::string("cannot open: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        r.reason = notAFile(st.st_mode);
    } else {
        std::string data;
        char piece[64 * 1024];
        data.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(
            static_cast<std::uintmax_t>(st.st_size), MaxIniFileBytes + 1)));
        ssize_t n = 0;
        while (data.size() <= MaxIniFileBytes &&
               ((n = ::read(fd, piece, sizeof piece)) > 0 || (n < 0 && errno == EINTR))) {
            data.append(piece, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        }
        if (n < 0) {
            r.reason = std::string("cannot read: ") + std::strerror(errno);
        } else if (data.size() > MaxIniFileBytes) {
            r.reason = "more than " + std::to_string(MaxIniFileBytes >> 20) +
                       " MB, too large for a settings file";
        } else {
            out = std::move(data);
            r.state = IniFileState::Read;
        }
    }
    ::close(fd);
    if (r.state != IniFileState::Read) {
        return r;
    }
    // A NUL byte ends the text (the parser stops there; a power cut can leave a file's last
    // blocks zeroed): what follows is neither read nor written back.
    if (const auto nul = out.find('\0'); nul != std::string::npos) {
        out.resize(nul);
    }
    return r;
}

// A section header without its closing bracket ("[mine") makes SimpleIni read the name on
// across the line break ("[" over "[auto]" names a section "[auto") and write it back with a
// line more each time. Closing it, in the reader as in the writer, keeps the file as the
// operator meant it, read as it is written, and stable from one write to the next. Lines end
// where SimpleIni ends them: at a CR as well as at an LF.
void closeOpenSectionHeaders(std::string& data) {
    for (std::size_t start = 0; start < data.size();) {
        std::size_t end = data.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = data.size();
        }
        const std::size_t first = data.find_first_not_of(" \t", start);
        if (first < end && data[first] == '[' && data.find(']', first) >= end) {
            data.insert(end, 1, ']');
            ++end;
        }
        start = end + 1;
    }
}

// One opened ini file with the reading rules of the program.
class IniReader {
public:
    explicit IniReader(const std::string& path) {
        std::string data;
        const FileRead read = readWholeFile(path, data);
        m_state = read.state;
        m_reason = read.reason;
        closeOpenSectionHeaders(data); // as the writer reads the file
        if (m_state == IniFileState::Read && m_ini.LoadData(data.data(), data.size()) < 0) {
            m_ini.Reset();
            m_state = IniFileState::Unreadable;
            m_reason = "cannot parse";
        }
    }
    IniFileState state() const { return m_state; }
    // Why the file is Unreadable.
    const std::string& reason() const { return m_reason; }

    std::optional<std::string> raw(const char* section, const char* key) const {
        const char* v = m_ini.GetValue(section, key, nullptr);
        if (v == nullptr) {
            return std::nullopt;
        }
        return std::string(v);
    }

private:
    CSimpleIniA m_ini; // section and key names match without regard to case
    IniFileState m_state = IniFileState::Missing;
    std::string m_reason;
};

bool isBlankOrComment(std::string_view line) {
    const auto b = line.find_first_not_of(" \t\r\n");
    return b == std::string_view::npos || line[b] == ';' || line[b] == '#';
}

// A nameless header ("[]") gives the keys under it to the nameless section that holds the keys
// above the first header, which is written first and without a header. With neither a key nor
// a comment under it, that section would be written as a blank separator alone, which the
// next read no longer sees: the file would change from one write to the next.
void dropEmptyNamelessSection(CSimpleIniA& ini) {
    if (ini.GetSectionSize("") != 0) {
        return;
    }
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const CSimpleIniA::Entry& section : sections) {
        if (*section.pItem == '\0' && section.pComment == nullptr) {
            ini.Delete("", nullptr);
            return;
        }
    }
}

// SimpleIni keeps comments only in front of a section or key; comment lines after the last
// entry would be lost. Splits them off so they can be put back.
std::size_t trailingCommentStart(const std::string& data) {
    std::size_t start = data.size();
    bool sawComment = false;
    std::size_t end = data.size(); // one past the current line's last character
    while (end > 0) {
        const std::size_t nl = end >= 2 ? data.rfind('\n', end - 2) : std::string::npos;
        const std::size_t lineStart = nl == std::string::npos ? 0 : nl + 1;
        const std::string_view line(data.data() + lineStart, end - lineStart);
        if (!isBlankOrComment(line)) {
            break;
        }
        sawComment = sawComment || line.find_first_not_of(" \t\r\n") != std::string_view::npos;
        start = lineStart;
        end = lineStart;
    }
    return sawComment ? start : data.size();
}

// The comments of a file that holds nothing else, put in front of the settings as SimpleIni
// writes a file's leading comment (its lines together, then two blank lines), so that the next
// write reads and writes them the same way. Blank lines between them are left out.
std::string leadingComment(std::string_view comments) {
    std::string block;
    for (std::size_t start = 0; start < comments.size();) {
        std::size_t end = comments.find('\n', start);
        if (end == std::string_view::npos) {
            end = comments.size();
        }
        const std::string_view line = comments.substr(start, end - start);
        if (const auto first = line.find_first_not_of(" \t"); first != std::string_view::npos) {
            block.append(line.substr(first)).append("\n"); // SimpleIni drops the indent too
        }
        start = end + 1;
    }
    return block + "\n\n";
}

} // namespace

std::string filterEntryText(int index) {
    if (index <= 0 || index >= FilterEntryCount) {
        return "NEVER";
    }
    return std::to_string(180 + 10 * (index - 1));
}

double filterRangeFromIndex(int index) {
    if (index <= 0 || index >= FilterEntryCount) {
        return 999.0;
    }
    return 180.0 + 10.0 * (index - 1);
}

std::optional<std::int32_t> parseIniInteger(std::string_view t) {
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    // from_chars takes no sign, prefix or blanks of its own here: digits only.
    if (t.empty() || !std::isxdigit(static_cast<unsigned char>(t.front()))) {
        return std::nullopt;
    }
    long long v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (ec != std::errc() || end != t.data() + t.size()) {
        return std::nullopt;
    }
    v = negative ? -v : v;
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

std::optional<bool> parseIniBool(std::string_view text) {
    const auto v = parseIniInteger(text);
    if (!v) {
        return std::nullopt;
    }
    return *v != 0;
}

std::string configPath(const std::string& dataDir) {
    return dataPath(dataDir, "rizuzez.ini");
}

std::string homeFallbackPath(const std::string& dataDir) {
    return dataPath(dataDir, "basestation.ini");
}

namespace {

// The value of every key absent from the file.
const Settings& defaults() {
    static const Settings Defaults;
    return Defaults;
}

template <class... Kinds> struct Overloaded : Kinds... { using Kinds::operator()...; };
template <class... Kinds> Overloaded(Kinds...) -> Overloaded<Kinds...>; // for clang 14

std::string oneLine(const std::string& v) {
    const auto cut = v.find_first_of("\r\n");
    return cut == std::string::npos ? v : v.substr(0, cut);
}

std::string decimal(long long v) {
    return std::to_string(v);
}

using K = ConfigKey;
using AutoSave = AutoSaveSettings;
constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();

const ConfigKey Keys[] = {
    {"telnet", "ip", K::Text{&Settings::ip}},
    {"telnet", "port", K::PortBox{}},
    {"window", "top", K::Integer{&Settings::top, IntMin, IntMax, false}},
    {"window", "left", K::Integer{&Settings::left, IntMin, IntMax, false}},
    {"homestation", "latitude", K::Text{&Settings::latitude}},
    {"homestation", "longitude", K::Text{&Settings::longitude}},
    // An index outside the list would leave the selection empty, read as a range of -999 NM.
    {"filter", "range", K::Integer{&Settings::filterIndex, 0, FilterEntryCount - 1, true}},
    {"filter", "logfile", K::Flag{&Settings::logfile}},
    {"display", "range", K::Integer{&Settings::displayRange, 60, 360, false}},
    {"display", "band", K::Integer{&Settings::band, 0, 4, false}},
    {"auto", "noauto", K::PeriodItem{AutoSavePeriod::Off}, K::Written::Never},
    {"auto", "every1hr", K::PeriodItem{AutoSavePeriod::OneHour}},
    {"auto", "every6hrs", K::PeriodItem{AutoSavePeriod::SixHours}},
    {"auto", "every12hrs", K::PeriodItem{AutoSavePeriod::TwelveHours}},
    {"auto", "every24hrs", K::PeriodItem{AutoSavePeriod::TwentyFourHours}},
    {"auto", "saveplotfile", K::AutoSaveFlag{&AutoSave::plotFiles}},
    {"auto", "saveoutfile", K::AutoSaveFlag{&AutoSave::outline}},
    {"auto", "clearonsave", K::AutoSaveFlag{&AutoSave::clearAfter}},
    // Not in the window's original file; a program that does not know these keys ignores them.
    {"feed", "reconnect", K::Flag{&Settings::reconnect}},
    {"horizon", "file", K::Text{&Settings::horizonFile}, K::Written::WhenGiven},
};

std::optional<std::int32_t> integerOr(const std::optional<std::string>& stored) {
    return stored ? parseIniInteger(*stored) : std::nullopt;
}

// A TCP port: what the feed connects to.
constexpr int MinPort = 1, MaxPort = 65535;

// Why a stored text is not a value of its key: "expected WHAT, got TEXT".
std::string expected(const char* what, const std::string& stored) {
    return std::string("expected ") + what + ", got " + (stored.empty() ? "nothing" : stored);
}

} // namespace

std::span<const ConfigKey> configKeys() {
    return Keys;
}

std::string ConfigKey::read(const std::optional<std::string>& stored, Settings& s) const {
    std::optional<std::int32_t> number = integerOr(stored);
    // A text holds anything; every other kind of key an integer, and the port a TCP port.
    std::string problem;
    if (stored && std::holds_alternative<PortBox>(field)) {
        if (!number || *number < MinPort || *number > MaxPort) {
            problem = expected("1..65535", *stored);
            number.reset(); // the default's port, not a connection to somewhere else
        }
    } else if (stored && !number && !std::holds_alternative<Text>(field)) {
        problem =
            expected(std::holds_alternative<Integer>(field) ? "an integer" : "0 or 1", *stored);
    }
    std::visit(
        Overloaded{
            [&](const Text& f) {
                std::string v = stored.value_or(defaults().*f.member);
                if (v.size() > MaxIniText) {
                    v.resize(MaxIniText);
                }
                s.*f.member = std::move(v);
            },
            [&](const PortBox&) {
                s.telnetPort = number.value_or(defaults().telnetPort);
                s.port = decimal(s.telnetPort);
            },
            [&](const Integer& f) {
                const int v = number.value_or(defaults().*f.member);
                s.*f.member = v >= f.min && v <= f.max ? v
                              : f.resetOutside         ? defaults().*f.member
                                                       : std::clamp(v, f.min, f.max);
            },
            [&](const Flag& f) { s.*f.member = number ? *number != 0 : defaults().*f.member; },
            [&](const AutoSaveFlag& f) {
                s.autoSave.*f.member = number ? *number != 0 : defaults().autoSave.*f.member;
            },
            [&](const PeriodItem& f) {
                const bool checked = number ? *number != 0 : defaults().autoSave.period == f.item;
                AutoSavePeriod& period = s.autoSave.period;
                if (checked) {
                    period = f.item;
                } else if (period == f.item) {
                    period = AutoSavePeriod::EveryPass;
                }
            },
        },
        field);
    return problem;
}

std::string ConfigKey::text(const Settings& s) const {
    return std::visit(Overloaded{
                          [&](const Text& f) { return oneLine(s.*f.member); },
                          [&](const PortBox&) { return oneLine(s.port); },
                          [&](const Integer& f) { return decimal(s.*f.member); },
                          [&](const Flag& f) { return decimal(s.*f.member); },
                          [&](const AutoSaveFlag& f) { return decimal(s.autoSave.*f.member); },
                          [&](const PeriodItem& f) { return decimal(s.autoSave.period == f.item); },
                      },
                      field);
}

namespace {

// Reads the keys of `section` (every key when empty) into settings in their order. The first
// problem, as one line naming the file, goes to `problem`.
IniFileState readKeys(const std::string& path, std::string_view section, Settings& settings,
                      std::string& problem) {
    const IniReader ini(path);
    if (ini.state() == IniFileState::Unreadable) {
        problem = path + ": " + ini.reason();
    }
    for (const ConfigKey& k : Keys) {
        if (!section.empty() && section != k.section) {
            continue;
        }
        const std::string bad = k.read(ini.raw(k.section, k.key), settings);
        if (!bad.empty() && problem.empty()) {
            problem = path + ": [" + k.section + "] " + k.key + ": " + bad;
        }
    }
    return ini.state();
}

} // namespace

SettingsRead readSettings(const std::string& path) {
    SettingsRead r;
    r.file = readKeys(path, {}, r.settings, r.problem);
    return r;
}

HomePosition readHomeFallback(const std::string& path) {
    Settings s;
    HomePosition h;
    h.file = readKeys(path, "homestation", s, h.problem);
    h.latitude = s.latitude;
    h.longitude = s.longitude;
    return h;
}

bool applyHomeFallback(Settings& settings, const std::string& fallbackPath, std::string* problem) {
    if (!settings.latitude.empty()) {
        return false;
    }
    HomePosition h = readHomeFallback(fallbackPath);
    settings.latitude = h.latitude;
    settings.longitude = h.longitude;
    if (problem) {
        *problem = std::move(h.problem);
    }
    return true;
}

namespace {

// The settings written into a settings file's text (without its NUL and what follows). False
// with the reason in `out` when SimpleIni cannot take the text.
bool renderSettings(std::string data, const Settings& s, std::string& out) {
    const bool hadSignature = data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (hadSignature) {
        data.erase(0, 3); // SimpleIni writes it back
    }
    const std::size_t tailAt = trailingCommentStart(data);
    std::string tail = data.substr(tailAt);
    std::erase(tail, '\r'); // SimpleIni writes the file with LF line ends
    data.resize(tailAt);
    closeOpenSectionHeaders(data);

    CSimpleIniA ini;
    ini.SetSpaces(false); // "key=value", as the platform's own ini writer does
    ini.SetUnicode(hadSignature);
    if (ini.LoadData(data.data(), data.size()) < 0) {
        out = "cannot parse";
        return false;
    }
    dropEmptyNamelessSection(ini);
    for (const ConfigKey& k : Keys) {
        const std::string text = k.text(s);
        if (k.written == ConfigKey::Written::Never ||
            (k.written == ConfigKey::Written::WhenGiven && text.empty())) {
            continue;
        }
        if (ini.SetValue(k.section, k.key, text.c_str()) < 0) {
            out = "out of memory while writing";
            return false;
        }
    }

    out.clear();
    if (ini.Save(out, hadSignature) < 0) {
        out = "cannot format";
        return false;
    }
    if (!tail.empty()) {
        if (data.find_first_not_of(" \t\r\n") == std::string::npos) {
            out.insert(hadSignature ? 3 : 0, leadingComment(tail));
        } else {
            out += tail;
        }
    }
    return true;
}

} // namespace

ConfigWriteResult writeSettings(const std::string& path, const Settings& s) {
    ConfigWriteResult result;
    // Write through a symbolic link to the file it names rather than replacing the link, but
    // only to a regular file of the user's own: a link to a system file, a folder, a device or
    // nothing is refused, never written through.
    std::error_code ec;
    std::string target = path;
    if (fs::is_symlink(path, ec)) {
        const fs::path resolved = fs::weakly_canonical(path, ec);
        struct stat st {};
        if (ec || ::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            result.error = path + " is a symbolic link to " +
                           (ec ? std::string("an unreachable place") : resolved.string()) +
                           ", which is not a regular file owned by this user: settings not written";
            return result;
        }
        target = resolved.string();
    }

    std::string data;
    switch (readWholeFile(target, data).state) {
    case IniFileState::Missing:
        break;
    case IniFileState::Unreadable:
        result.error = "cannot read " + target + " to keep its other entries";
        return result;
    case IniFileState::Read:
        if (::access(target.c_str(), W_OK) != 0) {
            result.error = target + " is write-protected (" + std::strerror(errno) + ")";
            return result;
        }
        break;
    }

    // SimpleIni does not always read its own writing as it wrote it: a comment it writes at
    // the start, say, is the file's own comment when read back, and is written apart from
    // what follows. The text is rendered again from its own rendering until it stays the same
    // (the second time for every file met so far), so the next write leaves the file as it is.
    std::string out;
    for (int pass = 0; pass < MaxRenderings; ++pass) {
        if (!renderSettings(data, s, out)) {
            result.error = out + " " + target;
            return result;
        }
        if (out == data) {
            break;
        }
        data = out;
    }
    if (!writeFileAtomically(target, out)) {
        result.error = "cannot write " + target + " (" + std::strerror(errno) + ")";
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace rizuzez
