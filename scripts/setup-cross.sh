#!/usr/bin/env bash
# Prepares a cross build for a Debian 12 ARM board: setup-cross.sh arm64|armhf.
#
# Installs the host's cross compiler and qemu-user, then unpacks the board's libraries (Qt6,
# SimpleIni, GoogleTest, MPFR and what they need, as Debian packages of that architecture) into
# build/sysroot/ARCH. The board's packages are unpacked, not installed with dpkg: a multi-arch
# install must hold every shared package at the host's own version, and when the archive has
# moved on since the host was last upgraded apt would upgrade host packages to match. The
# unpacked folder serves the compiler (--sysroot) and qemu-user (-L) alike.
# Idempotent: a sysroot that is complete is left alone; --refresh unpacks it anew.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  arm64) triple=aarch64-linux-gnu ;;
  armhf) triple=arm-linux-gnueabihf ;;
  *) echo "usage: $0 arm64|armhf [--refresh]" >&2; exit 2 ;;
esac
refresh=${2:-}

SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
APT=(apt-get -o DPkg::Lock::Timeout=600)
export DEBIAN_FRONTEND=noninteractive

bash scripts/setup.sh
host_pkgs=("g++-$triple" qemu-user)
missing=()
for p in "${host_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  $SUDO "${APT[@]}" update -qq
  $SUDO "${APT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

sysroot=$PWD/build/sysroot/$arch
stamp=$sysroot/.complete
if [ -f "$stamp" ] && [ "$refresh" != "--refresh" ]; then
  echo "sysroot: $sysroot (present)"
  exit 0
fi

# apt reads the board architecture's package lists only when dpkg knows the architecture;
# adding it installs nothing.
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  $SUDO dpkg --add-architecture "$arch"
  $SUDO "${APT[@]}" update -qq
elif ! compgen -G "/var/lib/apt/lists/*_binary-${arch}_Packages*" >/dev/null; then
  $SUDO "${APT[@]}" update -qq
fi

# The board's packages, resolved as on a fresh board (an empty package status of its own)
# and downloaded into a cache of their own: the host's dpkg state is not touched.
board_pkgs=(libc6-dev libstdc++-12-dev qt6-base-dev libgl-dev libsimpleini-dev
            nlohmann-json3-dev libgtest-dev libgmock-dev libmpfr-dev
            qt6-charts-dev libqt6opengl6-dev # the headless tool's history chart
            libmicrohttpd-dev)               # the service's web page
state=$PWD/build/sysroot/$arch.apt
mkdir -p "$state/archives/partial"
: >"$state/status"
apt_board=(apt-get -q -o Dir::State::status="$state/status" -o APT::Architecture="$arch"
           -o APT::Architectures::="$arch" -o Dir::Cache::archives="$state/archives")
echo "downloading the $arch packages into $state/archives"
"${apt_board[@]}" install -y --download-only --no-install-recommends "${board_pkgs[@]}" \
  | grep -E '^(Need to get|Fetched|E:)' || true
debs=("$state"/archives/*.deb)
[ -e "${debs[0]}" ] || { echo "setup-cross: no $arch packages downloaded" >&2; exit 1; }

# Unpack into a merged-/usr tree like Debian 12's own (/lib -> usr/lib and so on), then make
# absolute links relative, so that they stay inside the sysroot.
rm -rf "$sysroot"
mkdir -p "$sysroot/usr"
echo "unpacking ${#debs[@]} packages into $sysroot"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$sysroot"
done
for d in bin sbin lib; do
  if [ -d "$sysroot/$d" ] && [ ! -L "$sysroot/$d" ]; then
    mkdir -p "$sysroot/usr/$d"
    cp -a "$sysroot/$d/." "$sysroot/usr/$d/"
    rm -rf "${sysroot:?}/$d"
  fi
  ln -sfn "usr/$d" "$sysroot/$d"
done
find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
done
# The libraries' shlibs lines (soname, version, package and minimal version): the package's
# dependencies are worked out from them, dpkg-shlibdeps knowing only installed packages.
for deb in "${debs[@]}"; do
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs 2>/dev/null || true
done | grep -v '^udeb:' | sort -u >"$sysroot/.shlibs"
touch "$stamp"
echo "sysroot: $sysroot"
