#!/usr/bin/env bash
# Says in one line how many tests of the last ctest run in BUILD_DIR skipped for want of
# ../shared/data, the captures beside the source tree whose licences keep them out of the
# repository: the tests name each such capture with that marker (tests/support/sharedcapture.h,
# tests/reference/check_replay.py), and ctest's log holds every test's output.
# Usage: scripts/shared_skips.sh BUILD_DIR
# SPDX-License-Identifier: MIT
set -euo pipefail
log=${1:?usage: shared_skips.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[ -r "$log" ] || { echo "shared_skips: no ctest log at $log" >&2; exit 1; }
# A test's block starts with "N/M Test: NAME" and ends with its result ("Test Passed.", "Test
# Pass Reason:" for a skip, "Test Failed." or "Test Fail Reason:"); a test that failed as well
# counts among the failures, not here.
n=$(awk '
  function count() { if (marked && !failed) n++; marked = failed = 0 }
  /^[0-9]+\/[0-9]+ Test: / { count() }
  index($0, "skipped for want of ../shared/data") { marked = 1 }
  /^Test Fail/ { failed = 1 }
  END { count(); print n + 0 }' "$log")
case $n in
  0) echo "0 tests skipped for want of ../shared/data" ;;
  1) echo "1 test skipped for want of ../shared/data (it is not beside the source tree)" ;;
  *) echo "$n tests skipped for want of ../shared/data (it is not beside the source tree)" ;;
esac
