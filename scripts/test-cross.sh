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
start=$(date +%s)
cmake --preset "$preset" -DRIZUZEZ_BUILD_GUI=$window >/dev/null
nice cmake --build --preset "$preset" -j2
built=$(date +%s)
# Tests that need an X desktop (Xvfb, openbox, trayer) start the window under emulation on a
# display of the host: left to the native run.
QT_QPA_PLATFORM=offscreen ctest --preset "$preset" -j2 -E '^(e2e_window|Tray)'
tested=$(date +%s)

# The package holds the programs just tested (a release build; the tests install nothing):
# a second tree would compile everything again for the same bytes.
rm -f "$build"/rizuzez_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/rizuzez_*_"$arch".deb)
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || { echo "wrong architecture" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libmpfr6' || { echo "no MPFR dependency" >&2; exit 1; }
dpkg-deb -c "$deb" | grep -q './usr/bin/rizuzez-cli$' || { echo "no rizuzez-cli" >&2; exit 1; }
# The headless tool's modules (Qt pictures, web server), whose libraries count in Depends too.
# (The listing is read whole first: grep -q ending early would fail dpkg-deb under pipefail.)
triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
contents=$(dpkg-deb -c "$deb")
for module in pictures http; do
  grep -q "\./usr/lib/$triplet/rizuzez/$module\.so$" <<<"$contents" ||
    { echo "no $module module" >&2; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q 'libqt6gui6' || { echo "no Qt dependency" >&2; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q 'libmicrohttpd12' || { echo "no libmicrohttpd" >&2; exit 1; }
file -L "$build/bin/rizuzez-cli"
echo "$arch: setup $setup s, build $((built - start)) s, tests $((tested - built)) s," \
  "package $(($(date +%s) - tested)) s: $deb"
