# shellcheck shell=bash
# Sourced by the scripts that build Qt: gets Debian's qt6-base source of the host's Qt version into the
# user's cache, once, through a private apt configuration that lists the source archives of the archives
# apt already uses (the system's sources stay as they are).
#
#   qt_source CACHE_ROOT LOG SAY   prints the unpacked source's folder; apt's output goes to LOG, progress
#                                  to the function SAY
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
