#!/usr/bin/env bash
# Installs what is needed, checks the formatting, builds the debug tree (warnings as errors)
# and runs every test, then the core tests again under ASan, LeakSanitizer and UBSan.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Every C++ file as .clang-format lays it out.
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev -j2
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j2
