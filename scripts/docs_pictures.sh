#!/usr/bin/env bash
# Makes docs/history.png and docs/compare.png from the shipped two-hour capture (station
# 34.55 N 135.79 E): the capture is cut at every half hour of its receive times into timed
# plot sets, as an hourly auto-save with clearing would leave them, then charted, and the
# first hour is compared with the second.
# usage: scripts/docs_pictures.sh [path/to/rizuzez-cli]   (default: build/dev/bin/rizuzez-cli)
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/dev/bin/rizuzez-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" docs

# Half-hour slices by the receive date and time (fields 7 and 8), named by their start.
awk -F, -v out="$work" '{
  split($8, t, ":"); d = $7; gsub("/", "-", d)
  slot = sprintf("%s.%02d-%02d", d, t[1], t[2] < 30 ? 0 : 30)
  print > (out "/" slot ".sbs")
}' samples/japan_2h.sbs
for part in "$work"/*.sbs; do
  name=$(basename "$part" .sbs)
  rm -rf "$work/one" && mkdir "$work/one"
  "$cli" replay --lat 34.55 --lon 135.79 --data-dir "$work/one" "$part" >/dev/null
  for ext in dat max hex; do cp "$work/one/rizuzez1.$ext" "$work/data/rizuzez1.$name.$ext"; done
done
"$cli" history --data-dir "$work/data" --chart docs/history.png --width 800 --height 420

# The first hour against the second.
first=$(ls "$work"/*.sbs | sort | sed -n '1,2p')
second=$(ls "$work"/*.sbs | sort | sed -n '3,$p')
mkdir -p "$work/a" "$work/b"
# shellcheck disable=SC2086
"$cli" replay --lat 34.55 --lon 135.79 --data-dir "$work/a" $first >/dev/null
# shellcheck disable=SC2086
"$cli" replay --lat 34.55 --lon 135.79 --data-dir "$work/b" $second >/dev/null
cp -r "$work/a" "$work/first hour" && cp -r "$work/b" "$work/second hour"
(cd "$work" && "$OLDPWD/$cli" compare --range 120 --size 420 --render "$OLDPWD/docs/compare.png" \
  "first hour" "second hour")
