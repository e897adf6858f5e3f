#!/usr/bin/env bash
# Start-up cost of the headless tool: CPU time (perf stat task-clock) of `rizuzez-cli --version`
# and of `replay -j 1` of a one-line file, medians of RUNS runs, and the dynamic loader's
# statistics (LD_DEBUG=statistics: relocations and cycles before main).
#
# usage: scripts/bench_startup.sh [CLI] [RUNS]   (defaults build/release/bin/rizuzez-cli, 10)
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/release/bin/rizuzez-cli}
runs=${2:-10}
[ -x "$cli" ] || { echo "no $cli (cmake --preset release && cmake --build build/release --target rizuzez-cli)" >&2; exit 2; }
out=$(mktemp -d /tmp/rizuzez_bench_XXXXXX)
trap 'rm -rf "$out"' EXIT
echo 'MSG,3,1,1,4D2023,1,2026/12/11,11:41:50.601,2026/12/11,11:41:50.638,,24275,,,37.5,15.0,,,,,,0' \
  >"$out/one.sbs"

median_ms() {
  local i
  for ((i = 0; i < runs; i++)); do
    perf stat -x, -e task-clock -o "$out/stat" "$@" >/dev/null 2>&1
    grep task-clock "$out/stat" | cut -d, -f1
  done | sort -n | awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f ms\n", m}'
}

echo "$cli: $(readelf -d "$cli" | grep -c NEEDED) NEEDED, $(ldd "$cli" | wc -l) objects loaded"
echo "--version task-clock, median of $runs: $(median_ms "$cli" --version)"
echo "replay -j 1 of one line, median of $runs: $(median_ms "$cli" replay -j 1 --lat 37.5 --lon 15.07 \
  --data-dir "$out/data" "$out/one.sbs")"
LD_DEBUG=statistics "$cli" --version 2>&1 >/dev/null |
  grep -E 'total startup time|number of relocations:|relative relocations' | sed 's/^ *[0-9]*: *//'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
