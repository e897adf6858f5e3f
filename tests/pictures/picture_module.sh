#!/usr/bin/env bash
# The headless tool without its picture module:
#   picture_module.sh needed CLI
#       CLI names neither Qt nor libmicrohttpd among its NEEDED entries (they are loaded, as
#       modules, only to write a PNG or to serve the web page);
#   picture_module.sh missing CLI MODULE_FROM_BIN [EMULATOR...]
#       a copy of CLI in a temporary folder, without the module (then with a damaged one at
#       MODULE_FROM_BIN, the module's path relative to the program's folder), refuses each PNG
#       with one line and status 1, and still writes everything else; without the web server
#       module beside it, the service records on without its page and says why.
# SPDX-License-Identifier: MIT
set -euo pipefail
mode=$1
cli=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "$mode" = needed ]; then
  needed=$(readelf -d "$cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || fail "no NEEDED entries read from $cli"
  echo "$needed"
  if grep -i -e 'qt' -e 'microhttpd' <<<"$needed"; then
    fail "rizuzez-cli links the above: every command would pay for resolving it at start"
  fi
  exit 0
fi

module_rel=$3
shift 3
emulator=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin" "$tmp/data" "$tmp/sets"
cp "$cli" "$tmp/bin/rizuzez-cli"
run() { "${emulator[@]}" "$tmp/bin/rizuzez-cli" "$@"; }
module=$(cd "$tmp/bin" && realpath -m "$module_rel")

# A plot with one position (station 48.5 N 2.3 E), and two sets of it for compare and history.
echo 'MSG,3,1,1,39C2A5,1,2026/12/11,11:41:50.601,2026/12/11,11:41:50.638,,24275,,,48.9,2.8,,,,,,0' \
  >"$tmp/one.sbs"
run replay -j 1 --lat 48.5 --lon 2.3 --data-dir "$tmp/data" "$tmp/one.sbs" >/dev/null
cp "$tmp/data/rizuzez1.dat" "$tmp/sets/rizuzez1.2026-12-01.dat"
cp "$tmp/data/rizuzez1.dat" "$tmp/sets/rizuzez1.2026-12-02.dat"

# Without a PNG the module is never needed.
run render --data-dir "$tmp/data" -o "$tmp/plot.svg" || fail "render to SVG needs the module"
grep -q '<svg' "$tmp/plot.svg" || fail "render wrote no SVG"
run compare --json --geojson "$tmp/cmp.geojson" --lat 48.5 --lon 2.3 "$tmp/data" "$tmp/data" \
  >"$tmp/cmp.json" || fail "compare without a picture needs the module"
run history --data-dir "$tmp/sets" --csv >"$tmp/history.csv" || fail "history --csv needs the module"
[ "$(wc -l <"$tmp/history.csv")" = 3 ] || fail "history --csv: $(cat "$tmp/history.csv")"

# Each PNG: status 1 and one line naming the module and the loader's reason; no picture written.
check_png_refused() {
  local what=$1 reason=$2
  local cases=(
    "render|$tmp/plot.png|render --data-dir $tmp/data -o $tmp/plot.png"
    "compare|$tmp/cmp.png|compare --render $tmp/cmp.png $tmp/data $tmp/data"
    "history|$tmp/chart.png|history --data-dir $tmp/sets --chart $tmp/chart.png"
  )
  local entry command png args status
  for entry in "${cases[@]}"; do
    IFS='|' read -r command png args <<<"$entry"
    set +e
    # shellcheck disable=SC2086  # the arguments hold no spaces (mktemp's folder)
    run $args >"$tmp/out" 2>"$tmp/err"
    status=$?
    set -e
    [ "$status" = 1 ] || fail "$command, $what module: status $status, not 1: $(cat "$tmp/err")"
    [ "$(wc -l <"$tmp/err")" = 1 ] || fail "$command, $what module: not one line: $(cat "$tmp/err")"
    grep -q "^rizuzez-cli $command: cannot load the picture module $module: .*$reason" "$tmp/err" ||
      fail "$command, $what module: $(cat "$tmp/err")"
    [ ! -s "$tmp/out" ] || fail "$command, $what module: wrote $(cat "$tmp/out")"
    [ ! -e "$png" ] || fail "$command, $what module: a picture was written"
    echo "$command, $what module: $(cat "$tmp/err")"
  done
}
check_png_refused missing "No such file"
mkdir -p "$(dirname "$module")"
echo 'not a shared object' >"$module"
check_png_refused damaged "file too short"

# The service without the web server module: one line in its log, and it records on.
http=$(dirname "$module")/http.so
set +e
timeout -s TERM 3 "${emulator[@]}" "$tmp/bin/rizuzez-cli" run --data-dir "$tmp/service" \
  --lat 48.5 --lon 2.3 --port 1 --http 127.0.0.1:8474 >"$tmp/log" 2>&1
set -e
grep -q "web page: cannot load the web server module $http: .*No such file.*; running without it" \
  "$tmp/log" || fail "run without the web server module: $(cat "$tmp/log")"
grep -q "stopping (SIGTERM): default plot files: wrote" "$tmp/log" ||
  fail "run without the web server module did not save: $(cat "$tmp/log")"
grep "web page:" "$tmp/log"
echo "picture module checks passed"
