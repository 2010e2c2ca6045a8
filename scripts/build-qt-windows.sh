#!/usr/bin/env bash
# Qt for 64-bit Windows, built from Debian's own qt6-base source of the host's Qt version with MinGW-w64
# (the POSIX thread model), static, with only what the window needs: Core, Gui, Widgets and Test, the
# windows platform plugin and the windowsvista style. Nothing is downloaded but that source package,
# through apt (a private apt configuration: the system's sources stay as they are).
#
#   scripts/build-qt-windows.sh          builds it unless the cache already holds it; prints its folder
#   scripts/build-qt-windows.sh --path   prints the folder it is or would be in, builds nothing
#
# The result is cached outside the clone, in ${XDG_CACHE_HOME:-~/.cache}/qxfont/, in a folder named after
# the Qt version, the compiler's version and a digest of the options, so that every clone on the machine
# (and CI's) reuses it and a change to any of them builds a new one. QX_QT_JOBS sets the build's parallel
# jobs (default: 8, or fewer when the machine has fewer cores). Progress goes to stderr; stdout gets the
# folder alone.
set -euo pipefail

cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/qxfont
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix

say() { echo "build-qt-windows: $*" >&2; }
# shellcheck source=scripts/qt-source.sh
. "$(dirname "$0")/qt-source.sh"
step=""
trap 'qt_failed $?' EXIT

qt_host_version "scripts/deps.sh windows"
# The compiler's version: the Debian package's when there is one (the compiler says only "12-posix").
gcc_package=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || true)
gcc_version=${gcc_package%%-*}
[ -n "$gcc_version" ] || gcc_version=$($cxx -dumpfullversion)

# The options of Qt's configuration; their digest is part of the cache's name.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_static_runtime=ON
  -DFEATURE_gui=ON
  -DFEATURE_widgets=ON
  -DFEATURE_testlib=ON
  -DFEATURE_concurrent=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_network=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_accessibility=ON
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_sql_sqlite=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_style_windows=ON
  -DFEATURE_style_windowsvista=ON
  -DFEATURE_style_fusion=ON
)
digest=$(printf '%s\n' "$qt_version" "$gcc_package" "${options[@]}" | sha256sum | cut -c1-12)
name=qt-${qt_upstream}-mingw-w64-x86_64-posix-gcc${gcc_version}-static-${digest}
prefix=$cache_root/$name

qt_begin "$prefix" "$name" "${1:-}"
say "building Qt ${qt_version} for Windows (MinGW-w64 ${gcc_version}, static) into $prefix with ${jobs} jobs; log: $log"

# 1. The source: Debian's qt6-base of the host's version (scripts/qt-source.sh), shared with the build of
#    the window's ThreadSanitizer Qt.
step="getting Debian's qt6-base source"
src=$(qt_source "$cache_root" "$log" say)

# 2. Configure with the MinGW-w64 toolchain and the host's Qt tools (moc, rcc, uic), build and install.
cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
qt_build "$src" "$prefix" "Qt ${qt_version} for Windows, MinGW-w64 ${gcc_version}" \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake"
