// Option parsing for the headless tool.
// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include "feed/coord.h"
#include "geodesy/trigo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace rizuzez::cli {
namespace fs = std::filesystem;

// Parses one subcommand's arguments into a name-to-value map and a positional list, and holds
// helpers the commands share: version and exit-status texts, number and filter parsing, the
// program and data folders, and the folder lock. Arguments are walked once, left to right. A
// repeated option keeps its last value. A valued option takes the next argument even when it
// starts with a dash. Flags are stored with an empty value, so has() sees them and value() gives
// "".
Options::Options(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                 const std::vector<std::string>& flags) {
    auto contains = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded) {
            m_positional.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--version" || a == "-V") {
            throw VersionRequest{};
        } else if (a == "-h" && contains(flags, "help")) {
            m_values["help"] = "";
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            std::string name = a.substr(2);
            std::optional<std::string> inlineValue;
            if (const auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.erase(eq);
            }
            if (contains(valued, name)) {
                if (inlineValue) {
                    m_values[name] = *inlineValue;
                } else if (i + 1 < args.size()) {
                    m_values[name] = args[++i];
                } else {
                    throw UsageError("option --" + name + " needs a value");
                }
            } else if (contains(flags, name) && !inlineValue) {
                m_values[name] = "";
            } else {
                throw UsageError("unknown option " + a);
            }
        } else if (a.size() == 2 && a[0] == '-' && a[1] != '-' && contains(valued, a.substr(1))) {
            if (i + 1 >= args.size()) {
                throw UsageError("option " + a + " needs a value");
            }
            m_values[a.substr(1)] = args[++i];
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            throw UsageError("unknown option " + a);
        } else {
            m_positional.push_back(a);
        }
    }
}

const char* const ExitStatusHelp =
    "\n"
    "Exit status: 0 done; 1 the work failed (unreadable or damaged data, an output that could\n"
    "not be written); 2 a bad command line or setting (unknown option, bad value, missing\n"
    "input file, no or wrong station position), or a data folder that another program is\n"
    "writing (rizuzez1.lock names it).\n";

std::string versionLine() {
    return std::string("rizuzez-cli ") + RIZUZEZ_VERSION;
}

void printHelp(const char* help) {
    std::fputs(help, stdout);
    std::fputs(ExitStatusHelp, stdout);
}

// Reopens the path to tell why a read failed: the open's errno text, EISDIR's text when it opens
// but is a folder, or 'not readable' otherwise.
std::string readFailureReason(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    struct stat st {};
    const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    ::close(fd);
    return directory ? std::strerror(EISDIR) : "not readable";
}

bool Options::has(const std::string& name) const {
    return m_values.count(name) != 0;
}

std::optional<std::string> Options::value(const std::string& name) const {
    const auto it = m_values.find(name);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return it->second;
}

// stol throwing on text with no digits or out of long range leaves used at 0. Trailing text leaves
// used short of the size: '12x' uses 2 of 3. Both are refused, as are values outside lo..hi.
int parseWholeNumber(const std::string& text, const std::string& option, int lo, int hi) {
    std::size_t used = 0;
    long v = 0;
    try {
        v = std::stol(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || v < lo || v > hi) {
        throw UsageError("--" + option + ": expected a whole number from " + std::to_string(lo) +
                         " to " + std::to_string(hi) + ", got '" + text + "'");
    }
    return static_cast<int>(v);
}

double parseFilter(const std::string& text) {
    if (text == "NEVER" || text == "never") {
        return 999.0;
    }
    // Only '.' is taken as the decimal separator; InvalidValue marks text that is not a number,
    // and zero or negative distances are refused too.
    const double v = parseDecimal(text, '.');
    if (v == InvalidValue || v <= 0.0) {
        throw UsageError("--filter: expected NEVER or a distance in NM, got '" + text + "'");
    }
    return v;
}

std::string programDir() {
    std::error_code ec;
    // Where /proc/self/exe cannot be read, the current folder stands in for the program's folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : exe.parent_path().string();
}

std::string defaultDataDir() {
    // The returned path always ends in '/'.
    return (fs::path(programDir()) / "rizuzez1").string() + "/";
}

void ensureFolder(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        throw UsageError("cannot create the data folder " + dir);
    }
}

DataDirLock lockDataFolder(const std::string& dataDir, const std::string& command) {
    DataDirLock lock(dataDir, "rizuzez-cli " + command);
    if (lock.state() == DataDirLock::State::Busy) {
        throw UsageError(lock.refusal());
    }
    return lock;
}

} // namespace rizuzez::cli
