// The built rizuzez-cli as a child process, the way an operator or a service manager runs it.
// SPDX-License-Identifier: MIT
#pragma once

#include "files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rizuzez::testing {

// Started at construction with RIZUZEZ_CLI and the arguments; standard input from a file (or
// /dev/null), standard output and error into the files `outputs`.stdout and `outputs`.stderr
// in a folder the test owns. Killed at destruction if it still runs.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& args, const std::filesystem::path& outputs,
               const std::string& stdinFile = "")
        : m_out(outputs.string() + ".stdout"), m_err(outputs.string() + ".stderr") {
        std::vector<std::string> all = {RIZUZEZ_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const std::string in = stdinFile.empty() ? "/dev/null" : stdinFile;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::posix_spawn(&m_pid, RIZUZEZ_CLI, &fa, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
            m_status = 127;
        }
        posix_spawn_file_actions_destroy(&fa);
    }
    ~CliProcess() {
        if (running()) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return m_pid; }
    void signal(int sig) const {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, sig);
        }
    }
    bool running() {
        if (m_status) {
            return false;
        }
        int st = 0;
        if (::waitpid(m_pid, &st, WNOHANG) == m_pid) {
            m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return false;
        }
        return true;
    }
    // The exit status (128 + the signal that ended it), or -1 when it did not end within
    // `patience`.
    int wait(std::chrono::milliseconds patience = std::chrono::seconds(15)) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (running() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_status.value_or(-1);
    }
    std::string out() const { return readFile(m_out); }
    std::string err() const { return readFile(m_err); }
    // Waits until standard error holds `needle` `times` times (false after `patience`).
    bool waitForErr(const std::string& needle, int times = 1,
                    std::chrono::milliseconds patience = std::chrono::seconds(15)) const {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < until) {
            const std::string text = err();
            int n = 0;
            for (auto p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) {
                ++n;
            }
            if (n >= times) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::filesystem::path m_out, m_err;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct CliResult {
    int status = -1; // -1: did not end within the patience, and was killed
    std::string out, err;
};

// Runs the CLI to its end; its output files go into outputDir.
inline CliResult runCli(const std::vector<std::string>& args,
                        const std::filesystem::path& outputDir, const std::string& stdinFile = "",
                        std::chrono::milliseconds patience = std::chrono::minutes(5)) {
    CliProcess p(args, outputDir / "cli", stdinFile);
    CliResult r;
    r.status = p.wait(patience);
    r.out = p.out();
    r.err = p.err();
    return r;
}

} // namespace rizuzez::testing
