#!/usr/bin/env bash
# The Debian/Ubuntu packages the build, the tests and the window need.
#
#   scripts/deps.sh                  installs whatever is missing of them (apt-get, as root or with sudo)
#   scripts/deps.sh windows          the same, and what the Windows build needs on top (the MinGW-w64
#                                    cross compiler, NSIS for the installer, Wine for the tests), then
#                                    the static Qt for Windows the window is built with, from Debian's
#                                    source, unless the user's cache holds it (scripts/build-qt-windows.sh)
#   scripts/deps.sh --check [WHAT]   installs nothing: says what WHAT needs and is missing, and fails if
#                                    anything is. WHAT: build (the default), bench, deb, format, all.
#
# Without dpkg (another distribution), --check looks for the commands WHAT runs; CMake names any missing
# library when it configures.
set -euo pipefail

build=(cmake make g++ pkg-config librsvg2-bin
  libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libtomlplusplus-dev
  qt6-base-dev libgl-dev libxkbcommon-dev)
bench=(libbenchmark-dev strace)
deb=(dpkg-dev lintian)
format=(clang-format)
windows=(g++-mingw-w64-x86-64-posix wine wine64 googletest nsis ninja-build dpkg-dev xz-utils xdotool)
# What the tests and CI run besides the build: the window under Xvfb and its accessibility, the desktop
# files' validators, the sanitizer and fuzz builds (clang), clang-tidy, and the output tests' tools; what
# scripts/build-qt-tsan.sh builds the window's ThreadSanitizer Qt with (Ninja, dpkg-source, fontconfig).
tests=(qt6-wayland fonts-liberation fonts-dejavu-core
  desktop-file-utils appstream libxml2-utils man-db bash-completion shared-mime-info libglib2.0-bin
  clang libclang-rt-14-dev clang-tidy
  xvfb xauth strace acl
  dbus dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  ninja-build dpkg-dev libfontconfig-dev libfreetype-dev)

# The commands each set runs, for machines without dpkg.
declare -A commands=(
  [build]="cmake make c++ pkg-config rsvg-convert"
  [bench]="cmake make c++ strace"
  [deb]="cmake make c++ cpack dpkg-buildflags lintian"
  [format]="clang-format"
  [windows]="cmake make x86_64-w64-mingw32-g++-posix wine makensis ninja"
  [all]="cmake make c++ pkg-config rsvg-convert clang-format clang clang-tidy strace xvfb-run"
)

packages_for() {
  case "$1" in
    build) echo "${build[*]}" ;;
    bench) echo "${build[*]} ${bench[*]}" ;;
    deb) echo "${build[*]} ${deb[*]}" ;;
    format) echo "${format[*]}" ;;
    all) echo "${build[*]} ${bench[*]} ${deb[*]} ${format[*]} ${tests[*]}" ;;
    windows) echo "${build[*]} ${bench[*]} ${deb[*]} ${format[*]} ${tests[*]} ${windows[*]}" ;;
    *) echo "deps.sh: unknown set '$1' (build, bench, deb, format, all, windows)" >&2; exit 2 ;;
  esac
}

missing_packages() {
  local p
  for p in $(packages_for "$1"); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -Eq 'ok (installed|triggers-pending|triggers-awaited)' || echo "$p"
  done
}

check() {
  local what=$1 missing
  if command -v dpkg-query >/dev/null; then
    missing=$(missing_packages "$what" | tr '\n' ' ')
    [ -z "$missing" ] && return 0
    echo "Missing for '$what': ${missing% }" >&2
    echo "Run 'make deps' (or scripts/deps.sh as root) to install them." >&2
    return 1
  fi
  missing=""
  local c
  for c in ${commands[$what]}; do
    command -v "$c" >/dev/null || missing+="$c "
  done
  [ -z "$missing" ] && return 0
  echo "Missing commands for '$what': ${missing% }" >&2
  echo "Install them with your distribution's packages (the Debian names: $(packages_for "$what"))." >&2
  return 1
}

if [ "${1:-}" = "--check" ]; then
  check "${2:-build}"
  exit
fi

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "deps.sh installs with apt-get (Debian, Ubuntu), which this machine does not have." >&2
  echo "Install the equivalents of these Debian packages: $(packages_for "${1:-all}")" >&2
  exit 1
fi

set_name=all
[ "${1:-}" = "windows" ] && set_name=windows
mapfile -t missing < <(missing_packages "$set_name")
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The window's Qt for Windows: built once a machine (minutes), then taken from the cache.
if [ "$set_name" = windows ]; then
  "$(dirname "$0")/build-qt-windows.sh" >/dev/null
fi
