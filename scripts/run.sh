#!/usr/bin/env bash
# Installs what is needed, builds the release tree and shows the station. When nothing
# listens on the configured base-station port, a generated feed is started there first, so
# a fresh machine shows a growing plot. With a display it opens the window (press START);
# without one it runs the headless service with its web page and prints the page's address.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
# Only what this script runs: the two programs and the modules the headless tool loads
# (the preset's tests and benchmarks are left for the test command).
cmake --build --preset release --target rizuzez rizuzez-cli rizuzez_pictures rizuzez_http
bin=build/release/bin
data="$bin/rizuzez1"
web="127.0.0.1:8474"

# The port the station will use: "port" of section "telnet" in rizuzez.ini, else 30003.
port=30003
if [[ -f "$data/rizuzez.ini" ]]; then
  p=$(awk -F= 'BEGIN{IGNORECASE=1} /^\s*\[/{s=tolower($0)} s~/\[telnet\]/ && tolower($1)~/^\s*port\s*$/ {gsub(/[ \t\r]/,"",$2); print $2; exit}' "$data/rizuzez.ini")
  [[ "$p" =~ ^[0-9]+$ ]] && port=$p
fi

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait' EXIT
if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  # A fresh machine has no station position yet: give the station and the generator the same
  # one through the fallback file read when the station's own settings hold none.
  mkdir -p "$data"
  if [[ ! -f "$data/basestation.ini" ]] && ! grep -qi '^\s*latitude\s*=\s*[-0-9.]' "$data/rizuzez.ini" 2>/dev/null; then
    printf '[homestation]\r\nlatitude=52.3\r\nlongitude=4.76\r\n' > "$data/basestation.ini"
    echo "run.sh: no station position configured; using 52.3 N 4.76 E ($data/basestation.ini)"
  fi
  "$bin/rizuzez-cli" serve --port "$port" --data-dir "$data" &
  pids+=($!)
  echo "run.sh: nothing listened on 127.0.0.1:$port; serving generated traffic there (rizuzez-cli serve)."
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: no display; running the headless service with its web page instead of the window"
  "$bin/rizuzez-cli" run --data-dir "$data" --port "$port" --http "$web" &
  pids+=($!)
  sleep 1
  echo "run.sh: open http://$web/ in a browser (on another machine: ssh -L 8474:$web THIS-HOST);"
  echo "run.sh: Ctrl+C stops the service, which saves the coverage first."
  wait "${pids[-1]}"
  exit 0
fi
echo "run.sh: press START in the window to see the coverage grow."
"$bin/rizuzez"
