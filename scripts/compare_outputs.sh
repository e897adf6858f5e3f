#!/usr/bin/env bash
# Compares what two builds of rizuzez-cli make of the shared captures, byte for byte: plot
# files, `info`, every export format and band, and PNG renderings.
#
# usage: scripts/compare_outputs.sh BEFORE_CLI AFTER_CLI [DATA_DIR]
#   BEFORE_CLI, AFTER_CLI  two rizuzez-cli programs (for example the release build of main
#                          and of a branch)
#   DATA_DIR               the captures (default: ../shared/data beside the source tree)
# Exit status 0 when every output is identical, 1 when any differs, 2 on a usage error.
# SPDX-License-Identifier: MIT
set -euo pipefail

if [[ $# -lt 2 ]]; then
    sed -n '2,9p' "$0" >&2
    exit 2
fi
before=$1
after=$2
data=${3:-$(cd "$(dirname "$0")/.." && pwd)/../shared/data}
[[ -x $before && -x $after ]] || { echo "compare_outputs: both programs must be executable" >&2; exit 2; }
[[ -d $data ]] || { echo "compare_outputs: no capture folder $data" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# capture and the station position it was recorded around (see the data folder's README)
captures=(
    "sbs_coniferconifer_adsb202201082242.csv 34.55 135.79"
    "sbs_pymodes_406B90_replay.txt 52.00 4.37"
    "sbs_dlozeve_adsb.csv 48.50 2.30"
    "sbs_xenotech81_adsb_message_stream.txt 47.16 -1.61"
    "sbs_modes1_replay.txt 37.50 15.07"
    "sbs_rsadsb_test_iq_replay.txt 0 0"
)

# Runs one build over every capture into $work/<name>/.
produce() {
    local cli=$1 out=$2
    for entry in "${captures[@]}"; do
        read -r file lat lon <<<"$entry"
        [[ -f $data/$file ]] || continue
        local dir=$out/${file%.*}
        mkdir -p "$dir/plot"
        "$cli" replay --lat "$lat" --lon "$lon" --data-dir "$dir/plot" --json "$data/$file" \
            >"$dir/replay.json"
        "$cli" info --data-dir "$dir/plot" >"$dir/info.txt"
        "$cli" export --data-dir "$dir/plot" --lat "$lat" --lon "$lon" --format out \
            -o "$dir/outline.out"
        for format in geojson kml tar1090; do
            "$cli" export --data-dir "$dir/plot" --lat "$lat" --lon "$lon" --format "$format" \
                -o "$dir/all.$format"
            for band in 0 1 2 3; do
                "$cli" export --data-dir "$dir/plot" --lat "$lat" --lon "$lon" \
                    --format "$format" --band "$band" -o "$dir/band$band.$format"
            done
        done
        for band in all 0 1 2 3; do
            for range in 60 240 360; do
                "$cli" render --data-dir "$dir/plot" --band "$band" --range "$range" \
                    -o "$dir/render-$band-$range.png"
            done
        done
        "$cli" render --data-dir "$dir/plot" --scale 4 -o "$dir/render-scale4.png"
    done
}

# Both builds write into the same folder, so that paths printed in the outputs agree.
produce "$before" "$work/run"
mv "$work/run" "$work/before"
produce "$after" "$work/run"
mv "$work/run" "$work/after"
# The replay summary's time taken differs by nature.
sed -i '/"seconds":/d' "$work"/*/*/replay.json

files=$(cd "$work/before" && find . -type f | wc -l)
if diff -r "$work/before" "$work/after" >"$work/diff.txt"; then
    echo "compare_outputs: $files files identical"
else
    cat "$work/diff.txt"
    echo "compare_outputs: outputs differ" >&2
    exit 1
fi
