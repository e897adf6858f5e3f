#!/usr/bin/env bash
# Builds the Debian package in build/pkg; with --check (as root) also installs it, lists and
# checks what it installed, runs the installed tool once and removes the package again.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Debian's hardening flags (fortified functions, stack protector, PIE, read-only relocations
# bound at start), as a Debian package build would set them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B build/pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIZUZEZ_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build/pkg -j2
rm -f build/pkg/rizuzez_*.deb
(cd build/pkg && cpack -G DEB)
deb=$(ls build/pkg/rizuzez_*.deb)
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends
[ "${1:-}" = "--check" ] || exit 0

# Debian's policy checks: no error, no warning.
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "lintian: clean"

if dpkg -s rizuzez >/dev/null 2>&1; then
  echo "rizuzez is installed already; not touching it" >&2
  exit 1
fi
trap 'dpkg -P rizuzez >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb"
dpkg -L rizuzez
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in /usr/bin/rizuzez-cli /usr/lib/systemd/system/rizuzez.service \
         "/usr/lib/$multiarch/rizuzez/pictures.so" "/usr/lib/$multiarch/rizuzez/http.so" \
         /usr/share/doc/rizuzez/copyright /usr/share/doc/rizuzez/changelog.gz \
         /usr/share/man/man1/rizuzez-cli.1.gz \
         /etc/lighttpd/conf-available/89-rizuzez.conf; do
  test -f "$f" || { echo "missing: $f" >&2; exit 1; }
done
if [ -e /usr/bin/rizuzez ]; then
  for f in /usr/share/applications/rizuzez.desktop \
           /usr/share/icons/hicolor/scalable/apps/rizuzez.svg; do
    test -f "$f" || { echo "missing: $f" >&2; exit 1; }
  done
  desktop-file-validate /usr/share/applications/rizuzez.desktop
fi
systemd-analyze verify /usr/lib/systemd/system/rizuzez.service
systemd-analyze security --offline=true --threshold=20 /usr/lib/systemd/system/rizuzez.service |
  tail -n 1
# The manual pages render without a warning.
for page in rizuzez-cli rizuzez; do
  [ -e "/usr/share/man/man1/$page.1.gz" ] || continue
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "man $page: $out" >&2; exit 1; }
done
# Every program answers --version without a display.
/usr/bin/rizuzez-cli --version
[ ! -e /usr/bin/rizuzez ] || /usr/bin/rizuzez --version
# The installed tool runs and refuses a missing station position with status 2.
tmp=$(mktemp -d)
set +e
/usr/bin/rizuzez-cli run --data-dir "$tmp" --port 1 2>"$tmp/err"
rc=$?
set -e
[ "$rc" = 2 ] || { echo "run without a station position gave status $rc, not 2" >&2; exit 1; }
# It draws a PNG with the installed picture module (loaded only then: the tool links neither
# Qt nor the web server's libraries).
echo 'MSG,3,1,1,39C2A5,1,2026/12/11,11:41:50.601,2026/12/11,11:41:50.638,,24275,,,48.9,2.8,,,,,,0' \
  >"$tmp/one.sbs"
/usr/bin/rizuzez-cli replay --lat 48.5 --lon 2.3 --data-dir "$tmp" "$tmp/one.sbs" >/dev/null
/usr/bin/rizuzez-cli render --data-dir "$tmp" --scale 2 -o "$tmp/plot.png"
file "$tmp/plot.png" | grep -q 'PNG image data, 360 x 360' || { file "$tmp/plot.png" >&2; exit 1; }
if readelf -d /usr/bin/rizuzez-cli | grep -E 'NEEDED.*(libQt|libmicrohttpd)'; then
  echo "rizuzez-cli links the above" >&2
  exit 1
fi
rm -rf "$tmp"
dpkg -P rizuzez
trap - EXIT
! dpkg -s rizuzez >/dev/null 2>&1
echo "package check passed"
