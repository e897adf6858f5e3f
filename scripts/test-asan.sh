#!/usr/bin/env bash
# The core tests under AddressSanitizer, LeakSanitizer and UBSan: builds the asan tree and runs
# every test labelled core; its last line says how many tests skipped for want of
# ../shared/data. The everyday loop (format, debug build, every test) is scripts/test.sh.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset asan >/dev/null
cmake --build --preset asan
# The count comes after ctest's own summary, failed or not.
status=0
ctest --preset asan -j2 || status=$?
bash scripts/shared_skips.sh build/asan
exit "$status"
