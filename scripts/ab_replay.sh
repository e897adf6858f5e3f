#!/usr/bin/env bash
# Compares the replay speed of two builds of rizuzez-cli by alternating them on one file.
#
# usage: scripts/ab_replay.sh CLI_A CLI_B [FILE] [RUNS] [JOBS]
#   FILE defaults to the first 60 MB of bench_replay.sh's 200 MB mix, RUNS to 31, JOBS to 1.
# On a shared or virtual machine single timings swing by tens of percent as other work comes
# and goes; runs of A and B taken turn about meet the same swings, and the fastest run and the
# first quartile of each (printed with the median, task clock in ms) are what compare. Both
# builds must write the same plot files; the script stops if they do not.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
a=$1 b=$2
file=${3:-}
name=$file
runs=${4:-31}
jobs=${5:-1}
out=$(mktemp -d /tmp/rizuzez_ab_XXXXXX)
trap 'rm -rf "$out"' EXIT

if [ -z "$file" ]; then
  mix=/tmp/rizuzez_bench_mix_200mb.sbs
  [ -s "$mix" ] || scripts/bench_replay.sh 200 1 >/dev/null
  file=$out/mix60.sbs
  head -c 60000000 "$mix" >"$file"
  name="the first 60 MB of $mix"
fi
cat "$file" >/dev/null

# Task clock (ms) of one replay by $1 into data folder $2.
clock() {
  perf stat -x, -e task-clock -o "$out/stat" "$1" replay -j "$jobs" --lat 34.55 --lon 135.79 \
    --data-dir "$2" "$file" >/dev/null 2>&1
  awk -F, '/task-clock/ { print $1 }' "$out/stat"
}

for ((r = 0; r < runs; r++)); do
  echo "A $(clock "$a" "$out/a")" >>"$out/times"
  echo "B $(clock "$b" "$out/b")" >>"$out/times"
done
for f in rizuzez1.dat rizuzez1.max rizuzez1.hex; do
  cmp -s "$out/a/$f" "$out/b/$f" || { echo "the two builds wrote different $f" >&2; exit 1; }
done
echo "file: $name ($(stat -c %s "$file") bytes), $runs runs each, -j $jobs, task clock in ms"
for x in A B; do
  awk -v x="$x" '$1 == x { print $2 }' "$out/times" | sort -g | awk -v x="$x" '
    { v[NR] = $1 }
    END { printf "%s  fastest %.2f  first quartile %.2f  median %.2f\n", x, v[1], v[int(NR / 4) + 1], v[int(NR / 2) + 1] }'
done
