#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz") and runs one of them for a while.
#
# usage: scripts/fuzz.sh decoder|decoder_diff|plotfiles|config|blacklist|telnet [SECONDS] [JOBS]
#        (default 180 s, 1 job; the machine is shared: run it with nice)
# New inputs go to a scratch corpus in /tmp, seeded from fuzz/corpus/TARGET; a finding is
# written to /tmp/rizuzez_fuzz_TARGET/ and ends the run with a non-zero status.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh decoder|decoder_diff|plotfiles|config|blacklist|telnet [SECONDS] [JOBS]}
seconds=${2:-180}
jobs=${3:-1}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "fuzz_$target" >/dev/null
work=/tmp/rizuzez_fuzz_$target
mkdir -p "$work/corpus"
bin=$PWD/build/fuzz/bin/fuzz_$target
seeds=$PWD/fuzz/corpus/$target
cd "$work" # libFuzzer writes its job log into the current folder
rm -f fuzz-0.log
status=0
"$bin" "$work/corpus" "$seeds" -jobs="$jobs" -workers="$jobs" -max_len=8192 -max_total_time="$seconds" \
  -artifact_prefix="$work/" -print_final_stats=1 || status=$?
exit $status
