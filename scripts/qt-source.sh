# shellcheck shell=bash
# Sourced by the scripts that build Qt (build-qt-windows.sh, build-qt-tsan.sh): the steps they share. Each
# script defines `say` (a line of progress on stderr) and keeps the step it is in in `step` and its log in
# `log`, which qt_failed reads.
#
#   qt_failed STATUS               the EXIT trap: names the step that failed and shows the log's end
#   qt_host_version HINT           sets qt_version (Debian's) and qt_upstream (6.4.2) from the host's Qt
#                                  tools; without them says so, with HINT, the command that installs them
#   qt_begin PREFIX NAME [--path]  --path prints PREFIX; a finished build there is reused (printed); else
#                                  takes the machine's lock for NAME (a second build of the same Qt waits,
#                                  then reuses the first's) and sets start, jobs (QX_QT_JOBS, or the cores
#                                  up to 8), work and log. It exits the script unless there is a build to do
#   qt_source CACHE_ROOT LOG SAY   gets Debian's qt6-base source of the host's Qt version into the user's
#                                  cache, once, through a private apt configuration that lists the source
#                                  archives of the archives apt already uses (the system's sources stay as
#                                  they are); prints the unpacked source's folder; apt's output goes to
#                                  LOG, progress to the function SAY
#   qt_build SRC PREFIX WHAT [CMAKE_ARGS...]
#                                  configures SRC (the host's Qt tools for moc, rcc and uic; the `options`
#                                  array and CMAKE_ARGS), builds it into work/build, installs it into
#                                  PREFIX and marks it complete with WHAT and the options, then prints PREFIX

qt_failed() {
  local status=$1
  [ "$status" -ne 0 ] && [ -n "$step" ] || return 0
  [ -n "${log:-}" ] && [ -f "$log" ] && tail -n 25 "$log" >&2
  say "FAILED while ${step} (exit ${status}); the whole log is ${log:-above}"
}

qt_host_version() {
  qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
  if [ -z "$qt_version" ]; then
    say "the host's Qt tools (qt6-base-dev-tools) are not installed: run $1"
    exit 1
  fi
  qt_upstream=${qt_version%%+*}
  qt_upstream=${qt_upstream%%-*}
}

qt_begin() {
  local prefix=$1 name=$2
  if [ "${3:-}" = "--path" ]; then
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
}

qt_build() {
  local src=$1 prefix=$2 what=$3 build configure_start build_start
  shift 3
  step="configuring Qt"
  say "$step"
  build=$work/build
  rm -rf "$build" "$prefix"
  mkdir -p "$build"
  configure_start=$(date +%s)
  cmake -G Ninja -S "$src" -B "$build" "$@" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/cmake" \
    "${options[@]}" >>"$log" 2>&1
  say "configured ($(( $(date +%s) - configure_start )) s)"

  step="building Qt"
  say "$step"
  build_start=$(date +%s)
  cmake --build "$build" --parallel "$jobs" >>"$log" 2>&1
  say "built ($(( $(date +%s) - build_start )) s)"
  step="installing Qt into $prefix"
  cmake --install "$build" >>"$log" 2>&1
  printf '%s\n' "$what, built $(date -u +%FT%TZ) with ${jobs} jobs" "${options[@]}" >"$prefix/.complete"
  step=""
  rm -rf "$build"
  say "$what ready in $prefix ($(( $(date +%s) - start )) s in all)"
  echo "$prefix"
}

qt_source() {
  local cache_root=$1 log=$2 say=$3 version src_parent src apt_dir started
  version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
  src_parent=$cache_root/src/qt6-base-$version
  src=$(find "$src_parent" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' 2>/dev/null | head -1 || true)
  if [ -n "$src" ] && [ -f "$src_parent/.unpacked" ]; then
    echo "$src"
    return 0
  fi
  # One download at a time (the Windows build's and this one's at once): the second waits, then reuses.
  mkdir -p "$cache_root/src"
  exec 8>"$src_parent.lock"
  flock 8
  src=$(find "$src_parent" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' 2>/dev/null | head -1 || true)
  if [ -n "$src" ] && [ -f "$src_parent/.unpacked" ]; then
    exec 8>&-
    echo "$src"
    return 0
  fi
  started=$(date +%s)
  "$say" "getting Debian's qt6-base ${version} source"
  command -v dpkg-source >/dev/null || { "$say" "dpkg-source (dpkg-dev) is missing: run scripts/deps.sh"; return 1; }
  apt_dir=$cache_root/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/prefs"
  # shellcheck disable=SC2016 # apt expands these, not the shell
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT) $(ORIGIN)' 'Created-By: Packages' |
    awk '$4 == "Debian" { print "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " $1 " " $2 " " $3 }' |
    sort -u >"$apt_dir/sources.list"
  if [ ! -s "$apt_dir/sources.list" ]; then
    "$say" "apt uses no Debian archive here, so there is no source to get"
    return 1
  fi
  local apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::Etc::Preferences=$apt_dir/prefs/none" -o "Dir::Etc::PreferencesParts=$apt_dir/prefs"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=$(id -un)"
    -o "Acquire::Languages=none")
  apt-get "${apt_opts[@]}" -qq update >>"$log" 2>&1
  rm -rf "$src_parent"
  mkdir -p "$src_parent"
  (cd "$src_parent" && apt-get "${apt_opts[@]}" -qq source "qt6-base=${version}") >>"$log" 2>&1
  touch "$src_parent/.unpacked"
  src=$(find "$src_parent" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -1)
  exec 8>&-
  "$say" "source in $src ($(( $(date +%s) - started )) s)"
  echo "$src"
}
