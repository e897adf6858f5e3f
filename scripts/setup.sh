#!/usr/bin/env bash
# Installs everything needed to build, test and run Rizuzez on Debian 12 (idempotent).
# SPDX-License-Identifier: MIT
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-charts-dev libqt6opengl6-dev # the history command's range-over-time chart (Qt Charts needs Qt OpenGL's CMake files)
  libsimpleini-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool openbox trayer x11-utils
  fonts-dejavu-core python3 python3-numpy
  linux-perf valgrind
  dump1090-mutability # a real base station for the window's test: replays recorded radio samples
  dpkg-dev file desktop-file-utils systemd
  gdal-bin # ogrinfo checks the geometry of the map exports (ST_IsValid through SQLite)
  lintian man-db # the package check: Debian policy and the manual pages
  libmicrohttpd-dev libjs-leaflet # the service's web page: HTTP server, the map (built in)
  chromium chromium-driver python3-selenium lighttpd # the page's checks in a real browser, proxied
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  # Another apt run on the machine holds the lock for a while: wait for it rather than fail.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
