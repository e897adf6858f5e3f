// Stop requests by signal for the CLI's poll() loops, seen through a self-pipe.
// SPDX-License-Identifier: MIT
#pragma once

#include <initializer_list>

namespace rizuzez::cli {

// Installs handlers for `signals` that record the signal and make stopWakeFd() readable, so
// that a poll() including it returns at once; handlers run without SA_RESTART. SIGPIPE is
// ignored: a peer that goes away only shows as an error on its own socket. Throws
// std::runtime_error when the pipe cannot be made.
void installStopSignals(std::initializer_list<int> signals);

// 0 until one of the signals arrived, then the last one.
int stopSignal();
// The read end of the self-pipe (-1 before installStopSignals); poll it for POLLIN.
int stopWakeFd();
// Empties the self-pipe after a wake-up.
void drainStopWake();
// "SIGTERM", "SIGINT", "SIGHUP" or "signal".
const char* signalName(int sig);

} // namespace rizuzez::cli
