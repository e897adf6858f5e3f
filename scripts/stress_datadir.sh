#!/usr/bin/env bash
# Stress of the data folder's lock: a `run` service saving at every housekeeping pass (a
# stepped clock, a pass every 61 ms) while `replay --load` is started on the same folder again
# and again. Afterwards every plot set in the folder is checked with `info`, every set the
# service logged as written must have its record, and the service's log must hold no FAILED
# line (the disk is not full, so any such line is false). Prints the counts; exit status 0
# when there is no bad set and no FAILED line.
#
# usage: scripts/stress_datadir.sh [BUILD_DIR] [SECONDS]   (default build/dev, 30)
# SPDX-License-Identifier: MIT
set -euo pipefail

build=${1:-build/dev}
seconds=${2:-30}
cli=$(realpath "$build/bin/rizuzez-cli")
work=$(mktemp -d -t rizuzez-stress.XXXXXX)
data=$work/data
serve_pid='' run_pid=''

cleanup() {
    for pid in $run_pid $serve_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Generated traffic around the station, on a free port.
"$cli" serve --port 0 --lat 51.0 --lon 0.0 --aircraft 200 >"$work/serve.out" 2>&1 &
serve_pid=$!
port=''
for _ in $(seq 100); do
    port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$work/serve.out" | head -n1 | cut -d: -f2 || true)
    [[ -n $port ]] && break
    sleep 0.05
done
[[ -n $port ]] || { echo "serve did not start:" >&2; cat "$work/serve.out" >&2; exit 2; }

# No interval checked: a timed save of the plot files at every pass.
mkdir -p "$data"
printf '[homestation]\nlatitude=51.0\nlongitude=0.0\n[auto]\nnoauto=0\nsaveplotfile=1\nsaveoutfile=0\n' \
    >"$data/rizuzez.ini"
"$cli" run --data-dir "$data" --host 127.0.0.1 --port "$port" --tick-ms 1 --http off \
    --no-load 2>"$work/run.log" &
run_pid=$!
for _ in $(seq 100); do
    grep -q 'rizuzez-cli run:' "$work/run.log" && break
    sleep 0.05
done

# A few positions near the station for the replays.
for i in $(seq 0 9); do
    printf 'MSG,3,1,1,4CA1D%d,1,2011/06/19,10:00:00.000,2011/06/19,10:00:00.000,,%d,,,51.%d,0.%d,,,,,,\r\n' \
        "$i" $((5000 + 3000 * i)) "$i" "$i"
done >"$work/replay.sbs"

ran=0 refused=0 other=0
end=$((SECONDS + seconds))
while ((SECONDS < end)); do
    status=0
    "$cli" replay --lat 51.0 --lon 0.0 --data-dir "$data" --load "$work/replay.sbs" \
        >/dev/null 2>"$work/replay.err" || status=$?
    if ((status == 0)); then
        ran=$((ran + 1))
    elif ((status == 2)) && grep -q 'is in use by rizuzez-cli run' "$work/replay.err"; then
        refused=$((refused + 1))
    else
        other=$((other + 1))
        sed 's/^/replay: /' "$work/replay.err" >&2
    fi
done

kill -TERM "$run_pid"
run_status=0
wait "$run_pid" || run_status=$?
run_pid=''

# Every set in the folder: one save, as its record says, and sound.
sets=0 bad=0
for dat in "$data"/rizuzez1*.dat; do
    [[ -e $dat ]] || continue
    sets=$((sets + 1))
    if ! out=$("$cli" info "$dat" 2>&1) || ! grep -q '^Set: one save' <<<"$out"; then
        bad=$((bad + 1))
        echo "bad set: $dat" >&2
        grep -E '^(Plot|Set|Damaged)' <<<"$out" | sed 's/^/  /' >&2
    fi
done
# Every set the service logged as written has its record.
logged=0 unrecorded=0
while read -r name; do
    logged=$((logged + 1))
    if [[ ! -f $data/${name%.dat}.set ]]; then
        unrecorded=$((unrecorded + 1))
        echo "logged as written, no record: $name" >&2
    fi
done < <(grep -oE 'auto-save: plot files: wrote rizuzez1\.[0-9.-]+\.dat' "$work/run.log" |
    sed 's/.* wrote //')
leftovers=$(find "$data" -maxdepth 1 \( -name '*.tmp' -o -name '*.commit' -o -name '*.tmp-*' \) | wc -l)
failed=$(grep -c 'FAILED' "$work/run.log" || true)

echo "replay --load: $ran ran, $refused refused (folder in use), $other other"
echo "timed saves logged: $logged ($unrecorded without their record); run's exit status $run_status"
echo "sets checked: $sets; bad sets: $bad; leftover temporaries and markers: $leftovers"
echo "FAILED lines: $failed"
((bad == 0 && unrecorded == 0 && failed == 0 && other == 0 && run_status == 0))
