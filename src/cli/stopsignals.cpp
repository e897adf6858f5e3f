// Stop requests by signal: one self-pipe per process.
// SPDX-License-Identifier: MIT
#include "cli/stopsignals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace rizuzez::cli {
namespace {

// Written only by the signal handler and read by stopSignal; sig_atomic_t makes that single store
// safe from a handler.
volatile std::sig_atomic_t g_stopSignal = 0;
int g_wakePipe[2] = {-1, -1};

// Uses only a store and write(), both allowed in a signal handler; errno is saved and restored so
// interrupted code sees its own value, and a failed write on a full non-blocking pipe is ignored
// because the pipe is then already readable.
extern "C" void onStopSignal(int sig) {
    g_stopSignal = sig;
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wakePipe[1], &b, 1);
    errno = saved;
}

} // namespace

void installStopSignals(std::initializer_list<int> signals) {
    // The pipe is made once; later calls keep it and only install handlers again.
    if (g_wakePipe[0] < 0 && ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    struct sigaction sa {};
    sa.sa_handler = &onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: poll() returns at once
    for (const int sig : signals) {
        ::sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

int stopSignal() {
    return g_stopSignal;
}

int stopWakeFd() {
    return g_wakePipe[0];
}

void drainStopWake() {
    char buf[64];
    // The read end is non-blocking, so the loop stops once the pipe is empty instead of waiting.
    while (g_wakePipe[0] >= 0 && ::read(g_wakePipe[0], buf, sizeof buf) > 0) {
    }
}

const char* signalName(int sig) {
    switch (sig) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal";
    }
}

} // namespace rizuzez::cli
