// Test helper: how many draws a randomized test makes, all of them except under an emulator.
// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace rizuzez::testing {

// The number of random draws to make of `full`. Natively every one. A cross build runs its
// tests under qemu-user, where the extended arithmetic goes through MPFR in emulated code,
// some hundred times slower than natively; its runner sets RIZUZEZ_TEST_SAMPLE_DIVISOR (a
// whole number from 1 to 1000, tests/CMakeLists.txt) and the test then makes one draw in
// that many, at least one. The test records both counts in its output and in its XML report.
// The draws come first in the same order from the same seed, so the emulated run checks a
// prefix of exactly what the native run checks.
inline int samplesToRun(int full) {
    int divisor = 1;
    if (const char* text = std::getenv("RIZUZEZ_TEST_SAMPLE_DIVISOR")) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (*text != '\0' && *end == '\0' && v >= 1 && v <= 1000) {
            divisor = static_cast<int>(v);
        } else {
            ADD_FAILURE() << "RIZUZEZ_TEST_SAMPLE_DIVISOR: expected 1 to 1000, got '" << text
                          << "'";
        }
    }
    const int run = full / divisor > 0 ? full / divisor : 1;
    if (run != full) {
        ::testing::Test::RecordProperty("samples", std::to_string(run) + " of " +
                                                       std::to_string(full) + " (emulated)");
        std::printf("under emulation: %d of %d random draws\n", run, full);
    }
    return run;
}

} // namespace rizuzez::testing
