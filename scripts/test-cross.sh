#!/usr/bin/env bash
# Cross-builds for an ARM board and runs the tests under qemu-user, then builds the board's
# .deb and checks its control fields and contents:
#   test-cross.sh arm64|armhf [--with-window]
# Without --with-window: the core, the headless tool and their tests, including the
# byte-for-byte reference comparison on every shared capture (the package then holds the
# headless tool and its service). With it: the window and its tests under Qt's offscreen
# platform too.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  arm64 | armhf) ;;
  *) echo "usage: $0 arm64|armhf [--with-window]" >&2; exit 2 ;;
esac
window=OFF
[ "${2:-}" = "--with-window" ] && window=ON

SECONDS=0
bash scripts/setup-cross.sh "$arch"
setup=$SECONDS
# ccache's base folder makes --sysroot relative, which CMake then reads against the wrong folder.
unset CCACHE_BASEDIR
preset=cross-$arch
build=build/$preset
# The compiler cache, where there is one: a build from a warm cache takes a fraction of the time.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
start=$(date +%s)
cmake --preset "$preset" -DRIZUZEZ_BUILD_GUI=$window "${launcher[@]}" >/dev/null
nice cmake --build --preset "$preset" -j2
built=$(date +%s)
# Under emulation: the tests labelled core (every unit test, the headless tool's tests and the
# byte-for-byte reference comparison on every shared capture), with --with-window the window's
# too. Left to the native run: the web page in chromium and the full-disk saves (no ARM code of
# their own beyond what the core tests run) and the tests that need an X desktop (Xvfb,
# openbox, trayer), which would start the window under emulation on a display of the host.
# Also left to the native run: the file cut short under a mapping, whose SIGBUS the program's
# own handler takes natively; under qemu-arm (Debian 12's qemu-user) the process ends with
# "qemu: uncaught target signal 7 (Bus error)" instead (not yet tried on a real board).
labels=core
[ "$window" = ON ] && labels='core|window'
QT_QPA_PLATFORM=offscreen ctest --preset "$preset" -j2 -L "$labels" \
  -E '^(e2e_window|Tray|ReplayPartsDeathTest\.FileCutShortWhileMapped)'
tested=$(date +%s)

# The package holds the programs just tested (a release build; the tests install nothing):
# a second tree would compile everything again for the same bytes.
rm -f "$build"/rizuzez_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/rizuzez_*_"$arch".deb)
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || { echo "wrong architecture" >&2; exit 1; }
# Read whole before searching: grep -q stops at the first match, and dpkg-deb, cut off by
# the broken pipe, would fail the pipeline (pipefail) though the file is there.
depends=$(dpkg-deb -f "$deb" Depends)
contents=$(dpkg-deb -c "$deb")
grep -q 'libmpfr6' <<<"$depends" || { echo "no MPFR dependency" >&2; exit 1; }
grep -q './usr/bin/rizuzez-cli$' <<<"$contents" || { echo "no rizuzez-cli" >&2; exit 1; }
# The headless tool's modules (Qt pictures, web server), whose libraries count in Depends too.
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
for module in pictures http; do
  grep -q "\./usr/lib/$triplet/rizuzez/$module\.so$" <<<"$contents" ||
    { echo "no $module module" >&2; exit 1; }
done
grep -q 'libqt6gui6' <<<"$depends" || { echo "no Qt dependency" >&2; exit 1; }
grep -q 'libmicrohttpd12' <<<"$depends" || { echo "no libmicrohttpd" >&2; exit 1; }
file -L "$build/bin/rizuzez-cli"
echo "$arch: setup $setup s, build $((built - start)) s, tests $((tested - built)) s," \
  "package $(($(date +%s) - tested)) s: $deb"
