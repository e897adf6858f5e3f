#!/usr/bin/env bash
# Replay throughput on a large real-traffic file: `rizuzez-cli replay -j 1` and `-j 2` against
# `wc -l` of the same bytes, as ratios.
#
# usage: scripts/bench_replay.sh [SIZE_MB] [RUNS]   (defaults 300 MB, 5 runs; medians printed)
# The mix is every capture at hand (samples/ and ../shared/data/sbs_*) repeated up to SIZE_MB
# in /tmp; it is read once beforehand so that every run finds it in the page cache. Run it
# when the machine is otherwise quiet: the load average is printed with the results.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
size_mb=${1:-300}
runs=${2:-5}
mix=/tmp/rizuzez_bench_mix_${size_mb}mb.sbs
out=$(mktemp -d /tmp/rizuzez_bench_XXXXXX)
trap 'rm -rf "$out"' EXIT

cli=build/release/bin/rizuzez-cli
if [ ! -x "$cli" ] || [ -n "$(find src -newer "$cli" -name '*.cpp' -o -newer "$cli" -name '*.h' | head -1)" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target rizuzez-cli >/dev/null
fi

if [ ! -s "$mix" ]; then
  seed=$out/seed.sbs
  for f in samples/*.sbs ../shared/data/sbs_*; do
    [ -f "$f" ] || continue
    cat "$f" >>"$seed"
    [ -z "$(tail -c1 "$f")" ] || printf '\r\n' >>"$seed" # a capture without a last line end
  done
  seed_bytes=$(stat -c %s "$seed")
  copies=$(((size_mb * 1024 * 1024 + seed_bytes - 1) / seed_bytes))
  for ((i = 0; i < copies; i++)); do cat "$seed"; done >"$mix.tmp"
  mv "$mix.tmp" "$mix"
fi
cat "$mix" >/dev/null

now() { date +%s%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

lines=$(wc -l <"$mix")
bytes=$(stat -c %s "$mix")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
wc_times=() j1_times=() j2_times=()
for ((r = 0; r < runs; r++)); do
  t0=$(now); wc -l <"$mix" >/dev/null; t1=$(now)
  wc_times+=("$(secs "$t0" "$t1")")
  for j in 1 2; do
    t0=$(now)
    "$cli" replay -j "$j" --lat 34.55 --lon 135.79 --data-dir "$out/data$j" --json "$mix" \
      >"$out/summary$j.json" 2>/dev/null
    t1=$(now)
    if [ "$j" = 1 ]; then j1_times+=("$(secs "$t0" "$t1")"); else j2_times+=("$(secs "$t0" "$t1")"); fi
  done
done
for f in rizuzez1.dat rizuzez1.max rizuzez1.hex; do
  cmp -s "$out/data1/$f" "$out/data2/$f" || { echo "replay -j 1 and -j 2 wrote different $f" >&2; exit 1; }
done
wc_s=$(printf '%s\n' "${wc_times[@]}" | median)
j1_s=$(printf '%s\n' "${j1_times[@]}" | median)
j2_s=$(printf '%s\n' "${j2_times[@]}" | median)
positions=$(sed -n 's/.*"total_msgs": \([0-9]*\).*/\1/p' "$out/summary1.json")

echo "file:        $mix ($((bytes / 1024 / 1024)) MB, $lines lines, $positions position messages)"
echo "load:        $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after (1, 5, 15 min), $(nproc) cores"
echo "runs:        $runs, medians below; plot files of -j 1 and -j 2 identical"
echo "wc -l:       all runs ${wc_times[*]} s"
echo "replay -j 1: all runs ${j1_times[*]} s"
echo "replay -j 2: all runs ${j2_times[*]} s"
awk -v l="$lines" -v w="$wc_s" -v r1="$j1_s" -v r2="$j2_s" -v b="$bytes" 'BEGIN {
  printf "wc -l:       %.3f s  %6.1f M lines/s  %7.1f MB/s\n", w, l / w / 1e6, b / w / 1048576
  printf "replay -j 1: %.3f s  %6.1f M lines/s  %7.1f MB/s\n", r1, l / r1 / 1e6, b / r1 / 1048576
  printf "replay -j 2: %.3f s  %6.1f M lines/s  %7.1f MB/s\n", r2, l / r2 / 1e6, b / r2 / 1048576
  printf "ratios:      -j 1 takes %.2f times as long as wc -l, -j 2 %.2f times; -j 2 is %.2f times as fast as -j 1\n", r1 / w, r2 / w, r1 / r2
}'
