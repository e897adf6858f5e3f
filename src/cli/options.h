// Command-line option parsing and shared helpers of the headless tool.
// SPDX-License-Identifier: MIT
#pragma once

#include "app/datadirlock.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rizuzez::cli {

// A bad option or input: reported as one line on stderr with exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The work failed: exit status 1 with one line on stderr (a damaged plot, an unwritable
// output, a read error).
struct RuntimeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --version or -V among a command's options: the command prints the version and ends (0).
struct VersionRequest {};

// Options of one subcommand: "--name value" pairs, "--flag" switches and positional args.
// "--" ends the options: what follows is positional. "-h" is "--help" where the command has
// that flag; "--version" and "-V" throw VersionRequest.
class Options {
public:
    // valued: options that take a value; flags: switches. Throws UsageError on anything else.
    Options(const std::vector<std::string>& args, const std::vector<std::string>& valued,
            const std::vector<std::string>& flags);
    bool has(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    const std::vector<std::string>& positional() const { return m_positional; }

private:
    std::map<std::string, std::string> m_values;
    std::vector<std::string> m_positional;
};

// "NEVER" or a number of nautical miles.
double parseFilter(const std::string& text);
// A whole number from lo to hi for --option; throws UsageError naming the option.
int parseWholeNumber(const std::string& text, const std::string& option, int lo, int hi);
// The folder of the running program (the current folder when /proc cannot tell).
std::string programDir();
// The default data folder: "rizuzez1" beside the executable.
std::string defaultDataDir();
// Creates the folder if needed; throws UsageError when it cannot be created.
void ensureFolder(const std::string& dir);
// The data folder's lock for a command that changes the folder ("replay", "merge", ...).
// Throws UsageError naming the holder when another program has the folder. Where the lock file
// cannot be made (a missing folder, or one that takes no files) the lock comes back not held:
// the command's own writes then fail there and say so.
DataDirLock lockDataFolder(const std::string& dataDir, const std::string& command);

// Exit statuses, the same for every command.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1; // the work failed: unreadable or damaged data, a write
inline constexpr int ExitUsage = 2;  // the command line or the settings are wrong
extern const char* const ExitStatusHelp;

// "rizuzez-cli VERSION".
std::string versionLine();
// A command's help text followed by the exit statuses, on standard output.
void printHelp(const char* help);
// Why path cannot be opened for reading, in the system's words ("No such file or directory").
std::string readFailureReason(const std::string& path);

using Command = int (*)(const std::vector<std::string>& args);

} // namespace rizuzez::cli
