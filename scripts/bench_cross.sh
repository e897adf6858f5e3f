#!/usr/bin/env bash
# Cost of a position line on each architecture under the same emulator (qemu-user), relative
# to the x86-64 build under qemu-x86_64, and natively:
#   bench_cross.sh X86_CLI [ARM64_CLI] [ARMHF_CLI] [X86_MPFR_CLI]
# X86_MPFR_CLI, an x86-64 build with RIZUZEZ_EXTENDED_MPFR=ON, gives the ARM arithmetic's cost
# on a real processor. Replays the position lines of the Japanese capture, repeated to 100,000
# lines, each copy's latitudes moved by a few micro-degrees so that every position is a new one
# (a repeated position costs only a look-up), three times per program and keeps the least CPU
# time (user + system, steadier than the wall clock on a busy machine); the same run with no
# positions is subtracted, so what remains is the decoding and the geodesy of the positions.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
capture=samples/japan_2h.sbs
[ -f "$capture" ] || { echo "bench_cross: $capture is absent" >&2; exit 77; }
x86=$1 arm64=${2:-} armhf=${3:-} x86mpfr=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
grep -a '^MSG,3,' "$capture" | awk -F, '$15 != "" && $16 != ""' >"$tmp/one.sbs"
# Copy k appends the digits of k to every latitude (34.43697 -> 34.43697007 in copy 7).
awk -F, -v OFS=, -v n=100000 '{ line[NR] = $0 }
  END { for (k = 0; c < n; ++k) for (i = 1; i <= NR && c < n; ++i) {
          $0 = line[i]; if (k) $15 = $15 sprintf("%03d", k); print; ++c } }' \
  "$tmp/one.sbs" >"$tmp/p.sbs"
lines=$(wc -l <"$tmp/p.sbs")
: >"$tmp/empty.sbs"

# Seconds (best of three) for: runner... cli file
best() {
  local file=$1 b="" t
  shift
  for _ in 1 2 3; do
    rm -rf "$tmp/data"
    t=$( { /usr/bin/time -f "%U %S" "$@" replay --lat 34.55 --lon 135.79 --data-dir "$tmp/data" \
             "$file" >/dev/null; } 2>&1 | tail -n 1 | awk "{print \$1 + \$2}")
    if [ -z "$b" ] || awk "BEGIN{exit !($t < $b)}"; then b=$t; fi
  done
  echo "$b"
}
per_line() { # microseconds per position line
  local full empty
  full=$(best "$tmp/p.sbs" "$@")
  empty=$(best "$tmp/empty.sbs" "$@")
  awk "BEGIN{printf \"%.2f\", ($full - $empty) * 1e6 / $lines}"
}

echo "position lines: $lines"
native=$(per_line "$x86")
echo "x86-64 native:          $native us/line"
if [ -n "$x86mpfr" ]; then
  echo "x86-64 native, MPFR:    $(per_line "$x86mpfr") us/line"
fi
ref=$(per_line qemu-x86_64 "$x86")
echo "x86-64 under qemu:      $ref us/line"
if [ -n "$arm64" ]; then
  v=$(per_line qemu-aarch64 -L build/sysroot/arm64 "$arm64")
  echo "arm64 under qemu:       $v us/line ($(awk "BEGIN{printf \"%.1f\", $v / $ref}") x x86-64 under qemu)"
fi
if [ -n "$armhf" ]; then
  v=$(per_line qemu-arm -L build/sysroot/armhf "$armhf")
  echo "armhf under qemu:       $v us/line ($(awk "BEGIN{printf \"%.1f\", $v / $ref}") x x86-64 under qemu)"
fi
