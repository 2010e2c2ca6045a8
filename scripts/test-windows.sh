#!/usr/bin/env bash
# qxfont.exe under Wine: the same pair as the Linux build on the sample and on random jobs, non-ASCII,
# long and device names, a path that starts with a slash, an output held open by another program, a job's
# lock held by another run, and a run stopped by Ctrl+C and by Ctrl+Break.
# Usage: test-windows.sh LINUX_QXFONT WINDOWS_BUILD_DIR   (about a minute; SEED=N repeats the random jobs of
# an earlier run)
set -uo pipefail
linux=$(realpath "$1")
build=$(realpath "$2")
exe=$build/bin/qxfont.exe
hold=$build/bin/qxfont-hold.exe
ctrl=$build/bin/qxfont-ctrl.exe

# A Wine prefix of its own under the build folder, made once.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 300 wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
fi
win() { timeout 120 wine "$@"; }
# The Windows form of a Linux path (Wine's drive Z: is the root).
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }

work=$build/wine-tests
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A message wrapped onto indented lines (wider than 80 columns), on one line again. Windows ends each
# line with CR LF.
joined() { sed -e ':a' -e 'N' -e '$!ba' -e 's/\r//g' -e 's/\n  / /g' <<<"$1"; }

# Runs one job with both builds, each in a folder of its own: both end with the exit status STATUS ("0|3"
# for either) and write the same pair.
compare() {
  local name=$1 status=$2 size=$3 shape=$4
  shift 4
  for side in linux windows; do
    mkdir -p "$work/$name/$side"
    "$linux" sample "$work/$name/$side" --size "$size" --shape "$shape" >/dev/null
  done
  "$linux" generate "$work/$name/linux/demo.qx" "$@" >/dev/null 2>&1
  local lrc=$?
  win "$exe" generate "$(winpath "$work/$name/windows/demo.qx")" "$@" >/dev/null 2>&1
  local wrc=$?
  [[ "|$status|" == *"|$lrc|"* ]] || fail "$name ($*): exit status $lrc on Linux, expected $status"
  [ "$lrc" = "$wrc" ] || fail "$name: exit status $wrc on Windows, $lrc on Linux"
  for f in demo_t.fnt demo_t.qx; do
    if [ ! -f "$work/$name/linux/$f" ] || [ ! -f "$work/$name/windows/$f" ]; then
      fail "$name: $f is missing"
    else
      cmp -s "$work/$name/linux/$f" "$work/$name/windows/$f" || fail "$name: $f differs"
    fi
  done
}

compare sample 0 1 sample
compare widths 0 1 widths
compare fit 0 2 sample --fit --keep 11=all
compare tight 3 1 sample --capacity 400000
compare over 3 1 widths --keep 13=all --capacity 65536
# Random jobs from a seed of their own at each run, said so that a failure can be repeated (SEED=N).
seed=${SEED:-$((RANDOM % 10000))}
echo "test-windows: random jobs of seed $seed"
RANDOM=$seed
groups=(digits upper lower special all none digits,upper upper,lower)
shapes=(sample widths)
for k in 1 2 3 4 5 6; do
  # Drawn one by one here: a subshell would draw from a seed of its own.
  size=$((RANDOM % 3 + 1)) shape=${shapes[RANDOM % 2]}
  # Two fonts, never the same one: --keep naming a font twice is a usage error.
  font1=$((RANDOM % 16 + 1))
  font2=$(((font1 + RANDOM % 15) % 16 + 1))
  keep1="$font1=${groups[RANDOM % ${#groups[@]}]}"
  keep2="$font2=${groups[RANDOM % ${#groups[@]}]}"
  compare "random$k" "0|3" "$size" "$shape" --keep "$keep1" --keep "$keep2"
done

# Non-ASCII and long names: the arguments reach the program as UTF-8 and the files are the ones named.
long=$work/$(printf 'folder-with-a-long-name-%02d/' 1 2 3 4 5 6 7 8 9 10 11)Schriftsätze-日本
for dir in "$work/Schriftsätze/日本" "$long"; do
  "$linux" sample "$dir" >/dev/null
  cp "$dir/demo.qx" "$dir/Ünïcødé フォント.qx"
  cp "$dir/demo.fnt" "$dir/Ünïcødé フォント.fnt"
  if ! win "$exe" generate "$(winpath "$dir/Ünïcødé フォント.qx")" >/dev/null 2>&1; then
    fail "generate in ${#dir}-character folder $dir"
  else
    "$linux" generate "$dir/demo.qx" >/dev/null
    cmp -s "$dir/demo_t.fnt" "$dir/Ünïcødé フォント_t.fnt" && cmp -s "$dir/demo_t.qx" "$dir/Ünïcødé フォント_t.qx" ||
      fail "outputs in $dir differ from Linux's"
  fi
done

# A path that starts with a slash is a path, not an option.
mkdir -p "$work/slash" && "$linux" sample "$work/slash" >/dev/null
(cd "$work/slash" && win "$exe" generate "$work/slash/demo.qx" >/dev/null 2>&1) || fail "a path starting with / is not taken as a path"

# Device names are refused as such.
for name in CON.qx NUL.qx com1.qx; do
  out=$(cd "$work" && win "$exe" info "$name" 2>&1)
  rc=$?
  [ "$rc" = 1 ] && grep -q "device name" <<<"$(joined "$out")" || fail "$name: exit $rc, said: $out"
done

# An output open in another program cannot be replaced: the run says so, and that output stays as it was.
dir=$work/held
mkdir -p "$dir" && "$linux" sample "$dir" >/dev/null && "$linux" generate "$dir/demo.qx" --keep 11=none >/dev/null
cp "$dir/demo_t.qx" "$work/held-before.qx"
cp "$dir/demo_t.fnt" "$work/held-before.fnt"
coproc holder { wine "$hold" open "$(winpath "$dir/demo_t.qx")" 20; }
read -r -t 60 line <&"${holder[0]}"
out=$(win "$exe" generate "$(winpath "$dir/demo.qx")" 2>&1)
rc=$?
[ "$rc" = 1 ] && grep -q "in use by another program" <<<"$(joined "$out")" || fail "held output: exit $rc, said: $out"
kill "${holder_PID:-0}" 2>/dev/null
wait "${holder_PID:-0}" 2>/dev/null
cmp -s "$dir/demo_t.qx" "$work/held-before.qx" && cmp -s "$dir/demo_t.fnt" "$work/held-before.fnt" ||
  fail "held output: the earlier pair was not kept as it was"

# The job's lock held by another run: --no-wait says so with exit 5.
coproc locker { wine "$hold" lock "$(winpath "$dir/demo_t.lock")" 20; }
read -r -t 60 line <&"${locker[0]}"
win "$exe" generate "$(winpath "$dir/demo.qx")" --no-wait >/dev/null 2>&1
rc=$?
[ "$rc" = 5 ] || fail "lock held by another run: exit $rc, not 5"
kill "${locker_PID:-0}" 2>/dev/null
wait "${locker_PID:-0}" 2>/dev/null

# Ctrl+C and Ctrl+Break stop a run of three jobs at a safe point: the first job is written; the second,
# waiting for the lock another run holds, is interrupted there and keeps its earlier pair; the third never
# starts; no run's file is left; and the process ends as Windows ends a program on Ctrl+C
# (STATUS_CONTROL_C_EXIT). qxfont-ctrl.exe sends the event once the run says it waits.
# The folder's name is long enough that every message about the job wraps, wherever the checkout is.
for event in c break; do
  dir=$work/ctrl-$event-in-a-folder-whose-name-is-long-enough-to-wrap
  mkdir -p "$dir" && "$linux" sample "$dir" >/dev/null
  for name in b c; do
    cp "$dir/demo.qx" "$dir/$name.qx" && cp "$dir/demo.fnt" "$dir/$name.fnt"
  done
  "$linux" generate "$dir/b.qx" --keep 11=none >/dev/null
  cp "$dir/b_t.qx" "$work/ctrl-before.qx" && cp "$dir/b_t.fnt" "$work/ctrl-before.fnt"
  coproc locker { wine "$hold" lock "$(winpath "$dir/b_t.lock")" 30; }
  read -r -t 60 line <&"${locker[0]}"
  out=$(win "$ctrl" "$event" "waiting for another run" "$exe" generate -j 1 \
    "$(winpath "$dir/demo.qx")" "$(winpath "$dir/b.qx")" "$(winpath "$dir/c.qx")" 2>&1)
  rc=$?
  kill "${locker_PID:-0}" 2>/dev/null
  wait "${locker_PID:-0}" 2>/dev/null
  [ "$rc" = 0 ] && grep -q "^exit 0xC000013A" <<<"$out" && grep -q "b_t.qx: Interrupted" <<<"$(joined "$out")" ||
    fail "Ctrl+$event: exit $rc, said: $out"
  [ -f "$dir/demo_t.qx" ] && [ -f "$dir/demo_t.fnt" ] || fail "Ctrl+$event: the first job was not written"
  cmp -s "$dir/b_t.qx" "$work/ctrl-before.qx" && cmp -s "$dir/b_t.fnt" "$work/ctrl-before.fnt" ||
    fail "Ctrl+$event: the earlier pair of the job stopped was not kept as it was"
  [ ! -e "$dir/c_t.qx" ] && [ ! -e "$dir/c_t.fnt" ] || fail "Ctrl+$event: a job started after the stop"
  left=$(cd "$dir" && ls -A | grep '^\.')
  [ -z "$left" ] || fail "Ctrl+$event: left $left"
done
# The prefix's server is stopped and waited for: a program started under Wine while it is still going (the
# tests ctest runs next, in the same prefix) can fail before it prints anything.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

if [ "$failures" -ne 0 ]; then
  echo "qxfont.exe under Wine: $failures failures"
  exit 1
fi
echo "qxfont.exe under Wine: the same outputs as the Linux build, and every Windows case passed."
