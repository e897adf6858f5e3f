#!/usr/bin/env bash
# The everyday test loop: installs what is needed, checks the formatting, builds the debug tree
# (warnings as errors) and runs every test; its last line says how many tests skipped for want
# of ../shared/data. The sanitizer build is scripts/test-asan.sh.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Every C++ file as .clang-format lays it out.
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror
cmake --preset dev >/dev/null
cmake --build --preset dev
# The count comes after ctest's own summary, failed or not.
status=0
ctest --preset dev -j2 || status=$?
bash scripts/shared_skips.sh build/dev
exit "$status"
