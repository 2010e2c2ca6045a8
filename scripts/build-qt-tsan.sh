#!/usr/bin/env bash
# Qt for Linux instrumented with ThreadSanitizer, so that the window's tests can run under it: Debian's
# own qt6-base source of the host's Qt version (the source scripts/build-qt-windows.sh builds Qt for
# Windows from, in the same cache), built with clang and -fsanitize=thread, shared, with only Core, Gui,
# Widgets and Test and the offscreen platform plugin: no xcb, no OpenGL, no D-Bus. A Qt that is not
# instrumented hides every race in or through it from the tool and reports false ones inside it.
#
#   scripts/build-qt-tsan.sh          builds it unless the cache already holds it; prints its folder
#   scripts/build-qt-tsan.sh --path   prints the folder it is or would be in, builds nothing
#
# The result is cached outside the clone, in ${XDG_CACHE_HOME:-~/.cache}/qxfont/, in a folder named after
# the Qt version, the compiler's version and a digest of the options, so that every clone on the machine
# (and CI's) reuses it and a change to any of them builds a new one. QX_QT_JOBS sets the build's parallel
# jobs (default: 8, or fewer when the machine has fewer cores). Progress goes to stderr; stdout gets the
# folder alone.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/qxfont
cc=clang
cxx=clang++

say() { echo "build-qt-tsan: $*" >&2; }
# shellcheck source=scripts/qt-source.sh
. "$here/qt-source.sh"
step=""
trap 'qt_failed $?' EXIT

qt_host_version scripts/deps.sh
command -v "$cxx" >/dev/null || { say "$cxx is missing: run scripts/deps.sh"; exit 1; }
clang_version=$($cxx -dumpversion)

# The options of Qt's configuration; their digest is part of the cache's name.
flags="-fsanitize=thread -fno-omit-frame-pointer -gline-tables-only"
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  "-DCMAKE_C_FLAGS=$flags"
  "-DCMAKE_CXX_FLAGS=$flags"
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_gui=ON
  -DFEATURE_widgets=ON
  -DFEATURE_testlib=ON
  -DFEATURE_concurrent=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_network=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_opengl=OFF
  -DINPUT_opengl=no
  -DFEATURE_egl=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_xcb=OFF
  -DFEATURE_xlib=OFF
  -DFEATURE_xkbcommon=OFF
  -DFEATURE_eglfs=OFF
  -DFEATURE_linuxfb=OFF
  -DFEATURE_vnc=OFF
  -DFEATURE_directfb=OFF
  -DFEATURE_evdev=OFF
  -DFEATURE_libinput=OFF
  -DFEATURE_tslib=OFF
  -DFEATURE_mtdev=OFF
  -DFEATURE_glib=OFF
  -DFEATURE_gtk3=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_openssl=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_accessibility=ON
  -DFEATURE_fontconfig=ON
  -DFEATURE_system_freetype=ON
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  # QProcess starts its children with fork(), which the tool follows, not with clone() and a pidfd,
  # which stops it.
  -DFEATURE_forkfd_pidfd=OFF
  -DFEATURE_sanitize_thread=ON
)
digest=$(printf '%s\n' "$qt_version" "$clang_version" "${options[@]}" | sha256sum | cut -c1-12)
name=qt-${qt_upstream}-linux-clang${clang_version}-tsan-${digest}
prefix=$cache_root/$name

qt_begin "$prefix" "$name" "${1:-}"
say "building Qt ${qt_version} with ThreadSanitizer (clang ${clang_version}, shared) into $prefix with ${jobs} jobs; log: $log"

# 1. The source: Debian's qt6-base of the host's version, shared with the Windows build's.
step="getting Debian's qt6-base source"
src=$(qt_source "$cache_root" "$log" say)

# 2. Configure with clang, build and install: a native build (it makes its own moc, rcc and uic; the
#    window's build uses the host's).
qt_build "$src" "$prefix" "Qt ${qt_version}, clang ${clang_version}, ThreadSanitizer" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx"
