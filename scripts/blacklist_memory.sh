#!/usr/bin/env bash
# Memory of the largest blacklist: a 4 MB file of random bytes (the worst case: nearly every
# six-byte window differs). Prints the peak RSS of `rizuzez-cli replay --blacklist` over a
# small capture, with and without it, and the peak and held RSS of `rizuzez-cli run` with it
# as the data folder's blacklist, read from /proc after the service has started.
#
# usage: scripts/blacklist_memory.sh [CLI]   (default build/dev/bin/rizuzez-cli)
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build/dev/bin/rizuzez-cli}")
out=$(mktemp -d /tmp/rizuzez_blmem_XXXXXX)
feed=
service=
cleanup() {
  if [ -n "$service" ]; then
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true # it saves its plot files as it stops
  fi
  if [ -n "$feed" ]; then
    kill "$feed" 2>/dev/null || true
    wait "$feed" 2>/dev/null || true
  fi
  rm -rf "$out"
}
trap cleanup EXIT
mkdir "$out/replay" "$out/run"
head -c 4M /dev/urandom >"$out/blacklist.bin"
for i in $(seq 1000); do
  echo "MSG,3,1,1,4CA1D5,1,,,,,,30000,,,52.0,1.0,,,,,,0"
done >"$out/small.sbs"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "replay, no blacklist:      peak $(peak "$cli" replay --lat 51 --lon 1 --data-dir "$out/replay" "$out/small.sbs") kB"
echo "replay, 4 MB blacklist:    peak $(peak "$cli" replay --lat 51 --lon 1 --blacklist "$out/blacklist.bin" --data-dir "$out/replay" "$out/small.sbs") kB"

# The service needs a feed to stay up: a port that accepts and sends nothing.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept(); time.sleep(60)' >"$out/port" &
feed=$!
while [ ! -s "$out/port" ]; do sleep 0.1; done
cp "$out/blacklist.bin" "$out/run/rizuzez1.blacklist.txt"
"$cli" run --data-dir "$out/run" --lat 51 --lon 1 --port "$(cat "$out/port")" --http off --no-load \
  2>"$out/run.log" &
service=$!
for _ in $(seq 100); do
  grep -q connected "$out/run.log" && break
  sleep 0.1
done
sleep 2
echo "run, 4 MB blacklist:       $(grep -E 'VmHWM|VmRSS' /proc/$service/status | tr -s ' \t' ' ' | paste -sd,)"
