#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build, the tests and the window need, when any is missing.
# `deps.sh windows`: what the Windows build needs on top (the MinGW-w64 cross compiler, Wine for its tests).
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  librsvg2-bin
  desktop-file-utils appstream libxml2-utils man-db bash-completion shared-mime-info libglib2.0-bin
  dpkg-dev lintian
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libtomlplusplus-dev
  qt6-base-dev qt6-wayland libgl-dev libxkbcommon-dev fonts-liberation fonts-dejavu-core
  clang libclang-rt-14-dev clang-format
  xvfb xauth
  strace
  libacl1-dev acl
  dbus dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0
)

if [ "${1:-}" = "windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
