#!/usr/bin/env bash
# The ignored-message log under a flood, with the default bound: replays a capture whose every
# position lies beyond the filter, so that some 64 MB of log lines are written, and checks that
# the log and its older files stay within 10 MB each, four files in all (40 MB).
#
# usage: scripts/log_bound.sh [CLI]   (default build/dev/bin/rizuzez-cli)
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/dev/bin/rizuzez-cli}
out=$(mktemp -d /tmp/rizuzez_logbound_XXXXXX)
trap 'rm -rf "$out"' EXIT
mkdir "$out/data"

# 400,000 airborne positions 60 NM north of the station: each logs some 160 bytes.
awk 'BEGIN { for (i = 0; i < 400000; i++)
  printf "MSG,3,1,1,%06X,1,2026/12/13,06:00:00.000,2026/12/13,06:00:00.000,,30000,,,52.0,1.0,,,,,,0\r\n", i % 65536 }' \
  >"$out/flood.sbs"
"$cli" replay --lat 51.0 --lon 1.0 --filter 10 --log "$out/data/rizuzez1.log" \
  --data-dir "$out/data" -j 2 "$out/flood.sbs" >"$out/summary.txt" 2>/dev/null
grep -F 'Position messages' "$out/summary.txt"

status=0
total=0
for f in "$out"/data/rizuzez1.log*; do
  size=$(stat -c %s "$f")
  total=$((total + size))
  printf '%-16s %10d bytes\n' "$(basename "$f")" "$size"
  if [ "$size" -gt $((10 * 1024 * 1024)) ]; then
    echo "FAIL: $(basename "$f") is over 10 MB"
    status=1
  fi
done
count=$(ls "$out"/data/rizuzez1.log* | wc -l)
printf 'files %d, together %d bytes\n' "$count" "$total"
if [ "$count" -ne 4 ]; then
  echo "FAIL: expected the log and three older files, found $count files"
  status=1
fi
exit $status
