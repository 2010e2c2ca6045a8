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
step=""
failed() {
  local status=$1
  [ "$status" -ne 0 ] && [ -n "$step" ] || return 0
  [ -n "${log:-}" ] && [ -f "$log" ] && tail -n 25 "$log" >&2
  say "FAILED while ${step} (exit ${status}); the whole log is ${log:-above}"
}
trap 'failed $?' EXIT

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
if [ -z "$qt_version" ]; then
  say "the host's Qt tools (qt6-base-dev-tools) are not installed: run scripts/deps.sh"
  exit 1
fi
qt_upstream=${qt_version%%+*}
qt_upstream=${qt_upstream%%-*}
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

if [ "${1:-}" = "--path" ]; then
  echo "$prefix"
  exit 0
fi

if [ -f "$prefix/.complete" ]; then
  say "reusing $prefix"
  echo "$prefix"
  exit 0
fi

# One build at a time on the machine (two clones' CI at once): the second waits, then reuses.
mkdir -p "$cache_root"
exec 9>"$cache_root/$name.lock"
if ! flock -n 9; then
  say "another build of this Qt is running; waiting for it"
  flock 9
fi
if [ -f "$prefix/.complete" ]; then
  say "reusing $prefix"
  echo "$prefix"
  exit 0
fi

start=$(date +%s)
jobs=${QX_QT_JOBS:-$(n=$(nproc 2>/dev/null || echo 2); [ "$n" -gt 8 ] && n=8; echo "$n")}
work=$cache_root/work/$name
mkdir -p "$work"
log=$work/build.log
: >"$log"
say "building Qt ${qt_version} with ThreadSanitizer (clang ${clang_version}, shared) into $prefix with ${jobs} jobs; log: $log"

# 1. The source: Debian's qt6-base of the host's version, shared with the Windows build's.
step="getting Debian's qt6-base source"
# shellcheck source=scripts/qt-source.sh
. "$here/qt-source.sh"
src=$(qt_source "$cache_root" "$log" say)

# 2. Configure: clang, a native build (it makes its own moc, rcc and uic; the window's build uses the
#    host's).
step="configuring Qt"
say "$step"
build=$work/build
rm -rf "$build" "$prefix"
mkdir -p "$build"
configure_start=$(date +%s)
CC=$cc CXX=$cxx cmake -G Ninja -S "$src" -B "$build" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/cmake" \
  "${options[@]}" >>"$log" 2>&1
say "configured ($(( $(date +%s) - configure_start )) s)"

# 3. Build and install.
step="building Qt"
say "$step"
build_start=$(date +%s)
cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1
say "built ($(( $(date +%s) - build_start )) s)"
step="installing Qt into $prefix"
cmake --install "$build" >>"$log" 2>&1
printf '%s\n' "Qt ${qt_version}, clang ${clang_version}, ThreadSanitizer, built $(date -u +%FT%TZ) with ${jobs} jobs" \
  "${options[@]}" >"$prefix/.complete"
step=""
rm -rf "$build"
say "Qt with ThreadSanitizer ready in $prefix ($(( $(date +%s) - start )) s in all)"
echo "$prefix"
