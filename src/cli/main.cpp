// rizuzez-cli: the headless companion of the window (replay, info, export, render, run,
// serve, merge, compare, history).
// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace rizuzez::cli {
// Runs the subcommand named by the first argument through a fixed table of name, function and
// summary. No argument, --help or -h prints that table as usage, and --version or -V prints the
// version line. All arguments after the command name go to the command. Whatever it throws becomes
// one stderr line and an exit status: VersionRequest prints the version and gives 0,
// RuntimeFailure gives ExitFailed, and UsageError or any other std::exception gives 2.
int replayCommand(const std::vector<std::string>& args);
int infoCommand(const std::vector<std::string>& args);
int exportCommand(const std::vector<std::string>& args);
int renderCommand(const std::vector<std::string>& args);
int runCommand(const std::vector<std::string>& args);
int serveCommand(const std::vector<std::string>& args);
int mergeCommand(const std::vector<std::string>& args);
int compareCommand(const std::vector<std::string>& args);
int historyCommand(const std::vector<std::string>& args);
} // namespace rizuzez::cli

namespace {

// One row of the command table: the name is matched exactly against argv[1], and the summary is
// shown only by usage.
struct Entry {
    const char* name;
    rizuzez::cli::Command run;
    const char* summary;
};

const Entry Commands[] = {
    {"replay", &rizuzez::cli::replayCommand, "decode recorded base-station text into a plot"},
    {"info", &rizuzez::cli::infoCommand, "summarise a plot file"},
    {"export", &rizuzez::cli::exportCommand, "write the coverage outline for maps"},
    {"render", &rizuzez::cli::renderCommand, "draw the radar plot as a PNG picture"},
    {"run", &rizuzez::cli::runCommand, "run the station as a headless service"},
    {"serve", &rizuzez::cli::serveCommand,
     "serve recorded or generated base-station text on a port"},
    {"merge", &rizuzez::cli::mergeCommand, "write the union of several plots as one"},
    {"compare", &rizuzez::cli::compareCommand, "what changed between two plots, per sector"},
    {"history", &rizuzez::cli::historyCommand, "the dated and timed plots, range over time"},
};

void usage(std::FILE* out) {
    std::fprintf(out, "usage: rizuzez-cli COMMAND [options]   (rizuzez-cli COMMAND --help)\n"
                      "       rizuzez-cli --version\n\n");
    for (const Entry& e : Commands) {
        // %-8s pads each name to eight columns so the summaries line up; a longer name pushes its
        // summary right.
        std::fprintf(out, "  %-8s %s\n", e.name, e.summary);
    }
    std::fputs(rizuzez::cli::ExitStatusHelp, out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        // A bare invocation is a usage mistake, so help goes to stderr with status 2; an explicit
        // --help goes to stdout with status 0.
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
        std::printf("%s\n", rizuzez::cli::versionLine().c_str());
        return 0;
    }
    // argv[0] and argv[1] are skipped, so with argc of 2 the command gets an empty list.
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const Entry& e : Commands) {
        if (std::strcmp(argv[1], e.name) == 0) {
            try {
                return e.run(args);
            } catch (const rizuzez::cli::VersionRequest&) {
                std::printf("%s\n", rizuzez::cli::versionLine().c_str());
                return 0;
            } catch (const rizuzez::cli::RuntimeFailure& err) {
                std::fprintf(stderr, "rizuzez-cli %s: %s\n", e.name, err.what());
                return rizuzez::cli::ExitFailed;
            } catch (const rizuzez::cli::UsageError& err) {
                std::fprintf(stderr, "rizuzez-cli %s: %s\n", e.name, err.what());
                return 2;
            } catch (const std::exception& err) {
                std::fprintf(stderr, "rizuzez-cli %s: %s\n", e.name, err.what());
                return 2;
            }
        }
    }
    std::fprintf(stderr, "rizuzez-cli: unknown command '%s' (try --help)\n", argv[1]);
    return 2;
}
