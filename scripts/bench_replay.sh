#!/usr/bin/env bash
# Replay throughput on a large real-traffic file: `rizuzez-cli replay -j 1` and `-j 2` against
# `wc -l` of the same bytes, as ratios.
#
# usage: scripts/bench_replay.sh [SIZE_MB] [RUNS]   (defaults 300 MB, 5 runs; medians printed)
# The mix is every capture at hand (samples/ and ../shared/data/sbs_*) repeated up to SIZE_MB
# in /tmp; it is read once beforehand so that every run finds it in the page cache. Wall and
# CPU (user + system) times are both measured: on a busy machine the wall ratios mean little,
# the CPU ones still compare the work. Run it when the machine is otherwise quiet: the load
# average is printed with the results.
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

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# Runs a command with its output in file $1; prints "wall cpu" in seconds. With perf, wall is
# the command's own elapsed time (perf's start-up, some 10-20 ms, is not the command's) and cpu
# the task clock of all its threads (user + system, to the microsecond). Where perf is not
# allowed, wall is taken around /usr/bin/time and cpu is its user + system (to the hundredth).
timed() {
  local to=$1 t0 t1 cpu
  shift
  if perf stat -e task-clock -o "$out/stat" "$@" >"$to" 2>/dev/null; then
    awk '/task-clock/ { cpu = $1 / 1000 } /seconds time elapsed/ { wall = $1 }
         END { printf "%.4f %.4f\n", wall, cpu }' "$out/stat"
  else
    t0=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$out/time" "$@" >"$to" 2>/dev/null
    t1=$(date +%s%N)
    cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$out/time")
    awk -v a="$t0" -v b="$t1" -v c="$cpu" 'BEGIN { printf "%.3f %s\n", (b - a) / 1e9, c }'
  fi
}

# The fixed cost of a run (start-up, the plot files written), from a file of one line.
head -n 1 "$mix" >"$out/one.sbs"
one_cpu=()
for ((r = 0; r < runs; r++)); do
  read -r _ c < <(timed /dev/null "$cli" replay -j 1 --lat 34.55 --lon 135.79 --data-dir "$out/one" "$out/one.sbs")
  one_cpu+=("$c")
done

lines=$(wc -l <"$mix")
bytes=$(stat -c %s "$mix")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
wc_wall=() wc_cpu=() j1_wall=() j1_cpu=() j2_wall=() j2_cpu=()
for ((r = 0; r < runs; r++)); do
  read -r w c < <(timed /dev/null wc -l "$mix")
  wc_wall+=("$w") wc_cpu+=("$c")
  for j in 1 2; do
    read -r w c < <(timed "$out/summary$j.json" "$cli" replay -j "$j" --lat 34.55 --lon 135.79 \
      --data-dir "$out/data$j" --json "$mix")
    if [ "$j" = 1 ]; then j1_wall+=("$w") j1_cpu+=("$c"); else j2_wall+=("$w") j2_cpu+=("$c"); fi
  done
done
for f in rizuzez1.dat rizuzez1.max rizuzez1.hex; do
  cmp -s "$out/data1/$f" "$out/data2/$f" || { echo "replay -j 1 and -j 2 wrote different $f" >&2; exit 1; }
done
med() { printf '%s\n' "$@" | median; }
positions=$(sed -n 's/.*"total_msgs": \([0-9]*\).*/\1/p' "$out/summary1.json")

echo "file:        $mix ($((bytes / 1024 / 1024)) MB, $lines lines, $positions position messages)"
echo "load:        $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after (1, 5, 15 min), $(nproc) cores"
echo "runs:        $runs, medians below; plot files of -j 1 and -j 2 identical"
echo "fixed cost:  $(med "${one_cpu[@]}") s cpu for a one-line file (start-up and saving)"
echo "wc -l:       wall ${wc_wall[*]} s; cpu ${wc_cpu[*]} s"
echo "replay -j 1: wall ${j1_wall[*]} s; cpu ${j1_cpu[*]} s"
echo "replay -j 2: wall ${j2_wall[*]} s; cpu ${j2_cpu[*]} s"
awk -v l="$lines" -v b="$bytes" -v w="$(med "${wc_wall[@]}")" -v r1="$(med "${j1_wall[@]}")" \
  -v r2="$(med "${j2_wall[@]}")" -v wc="$(med "${wc_cpu[@]}")" -v c1="$(med "${j1_cpu[@]}")" \
  -v c2="$(med "${j2_cpu[@]}")" 'BEGIN {
  printf "wc -l:       %.3f s wall  %.3f s cpu  %6.1f M lines/s  %7.1f MB/s\n", w, wc, l / w / 1e6, b / w / 1048576
  printf "replay -j 1: %.3f s wall  %.3f s cpu  %6.1f M lines/s  %7.1f MB/s\n", r1, c1, l / r1 / 1e6, b / r1 / 1048576
  printf "replay -j 2: %.3f s wall  %.3f s cpu  %6.1f M lines/s  %7.1f MB/s\n", r2, c2, l / r2 / 1e6, b / r2 / 1048576
  printf "ratios:      wall: -j 1 takes %.2f times as long as wc -l (target <= 2), -j 2 %.2f times; -j 2 is %.2f times as fast as -j 1 (target >= 1.8)\n", r1 / w, r2 / w, r1 / r2
  printf "             cpu:  -j 1 uses %.2f times the cpu of wc -l, -j 2 %.2f times\n", c1 / wc, c2 / wc
}'
