#!/usr/bin/env bash
# Output safety with real processes. `qxfont generate` is
#  - killed on entry to the k-th call of each system call it makes (strace's fault injection), for
#    every k;
#  - killed (SIGKILL) and interrupted (SIGINT, SIGTERM, SIGHUP) at random moments of a run on a larger
#    job, ROUNDS times each;
#  - run three at a time on one job with different options (ROUNDS rounds);
#  - given a directory, a FIFO or a device as its input (never blocks), or --no-wait on a busy job.
# After a kill the two outputs hold one run's pair, or one is missing: never files of two runs, never a
# partial file; the next run leaves the right pair and nothing but the job's lock beside it. After an
# interrupt one pair is whole and no temporary is left (the earlier pair's backups when the signal came
# during the swap, which the next run removes); the exit status is 128 + the signal.
#
# Usage: scripts/stress-outputs.sh QXFONT [ROUNDS]
# ROUNDS 1 (the default) is the quick version that `make test` runs; .ci/run runs more.
set -euo pipefail

qxfont=$(realpath "$1")
rounds=${2:-1}
command -v strace >/dev/null || { echo "stress-outputs: strace is missing (scripts/deps.sh installs it)"; exit 1; }

# LeakSanitizer cannot run under a tracer; a sanitizer build is traced without it.
traced_asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
  [ "$failures" -lt 20 ] || exit 1
}
# A message wrapped onto indented lines (wider than 80 columns), on one line again.
joined() { sed -e ':a' -e 'N' -e '$!ba' -e 's/\n  / /g' <<<"$1"; }

# Three option sets that change both outputs; their reference pairs.
opts_a=()
opts_b=(--keep 11=all --keep 13=all)
opts_c=(--keep 8=none --keep 15=lower)
declare -A ref_fnt ref_qx

hash_of() { if [ -e "$1" ]; then sha256sum <"$1" | cut -c1-64; else echo missing; fi; }

# make_job DIR MIB: a sample job in DIR.
make_job() { "$qxfont" sample "$1" --size "$2" >/dev/null; }

reference() {
  local mib=$1 name
  rm -rf "$work/ref"
  make_job "$work/ref" "$mib"
  for name in a b c; do
    local -n o="opts_$name"
    "$qxfont" generate "$work/ref/demo.qx" --no-sync "${o[@]}" >/dev/null
    ref_fnt[$name]=$(hash_of "$work/ref/demo_t.fnt")
    ref_qx[$name]=$(hash_of "$work/ref/demo_t.qx")
    cp "$work/ref/demo_t.fnt" "$work/ref/$name.fnt"
    cp "$work/ref/demo_t.qx" "$work/ref/$name.qx"
  done
  [ "${ref_fnt[a]}" != "${ref_fnt[b]}" ] && [ "${ref_qx[a]}" != "${ref_qx[b]}" ] &&
    [ "${ref_fnt[a]}" != "${ref_fnt[c]}" ] || { echo "stress-outputs: option sets give equal outputs"; exit 1; }
}

# The option set whose pair a file matches, "missing", or "?" for none.
which_fnt() {
  local h n
  h=$(hash_of "$1/demo_t.fnt")
  [ "$h" = missing ] && { echo missing; return; }
  for n in a b c; do [ "$h" = "${ref_fnt[$n]}" ] && { echo "$n"; return; }; done
  echo "?"
}
which_qx() {
  local h n
  h=$(hash_of "$1/demo_t.qx")
  [ "$h" = missing ] && { echo missing; return; }
  for n in a b c; do [ "$h" = "${ref_qx[$n]}" ] && { echo "$n"; return; }; done
  echo "?"
}

# never_mixed DIR WHAT ALLOWED...: each output is missing or of an allowed run, both of the same run, and
# not both missing.
never_mixed() {
  local dir=$1 what=$2
  shift 2
  local f q
  f=$(which_fnt "$dir")
  q=$(which_qx "$dir")
  [[ " $* missing " == *" $f "* ]] || fail "$what: demo_t.fnt is of no allowed run ($f)"
  [[ " $* missing " == *" $q "* ]] || fail "$what: demo_t.qx is of no allowed run ($q)"
  [ "$f" = missing ] || [ "$q" = missing ] || [ "$f" = "$q" ] || fail "$what: mixed pair (fnt $f, qx $q)"
  [ "$f" != missing ] || [ "$q" != missing ] || fail "$what: both outputs missing"
}

# clean DIR WHAT RUN: the pair of RUN and nothing but the job and its lock.
clean() {
  local dir=$1 what=$2 run=$3 names
  names=$(cd "$dir" && ls -A | tr '\n' ' ')
  [ "$names" = "demo.fnt demo.qx demo_t.fnt demo_t.lock demo_t.qx " ] || fail "$what: left behind: $names"
  [ "$(which_fnt "$dir")" = "$run" ] && [ "$(which_qx "$dir")" = "$run" ] ||
    fail "$what: the pair is not run $run's"
}

# fresh DIR: the job with run a's pair in place.
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
  cp "$work/ref/demo.qx" "$work/ref/demo.fnt" "$1/"
  cp "$work/ref/a.fnt" "$1/demo_t.fnt"
  cp "$work/ref/a.qx" "$1/demo_t.qx"
  : >"$1/demo_t.lock"
}

# ---- killed on entry to each system call ----
reference 1
# The quick version kills on every call of the kinds the swap makes, and on the last call of a few
# kinds every run makes many of (loading the program included); the stress version on every call.
swap_calls=(linkat renameat renameat2 unlinkat fsync getdents64 flock)
many_calls=(openat close write)
[ "$rounds" -eq 1 ] || swap_calls+=(fchmod fchown) many_calls+=(pread64 newfstatat read)
killed=0
for call in "${swap_calls[@]}" "${many_calls[@]}"; do
  fresh "$work/job"
  ASAN_OPTIONS=$traced_asan strace -f -qq -o "$work/trace" -e trace="$call" "$qxfont" generate "$work/job/demo.qx" "${opts_b[@]}" >/dev/null
  count=$(grep -c "$call(" "$work/trace" || true)
  first=1
  [[ " ${many_calls[*]} " != *" $call "* ]] || [ "$rounds" -gt 1 ] || first=$count
  for ((k = first; k <= count; k++)); do
    fresh "$work/job"
    # In a command substitution, so that the shell's "Killed" notice goes nowhere.
    rc=$(ASAN_OPTIONS=$traced_asan strace -f -qq -o /dev/null -e inject="$call:signal=KILL:when=$k" \
      "$qxfont" generate "$work/job/demo.qx" "${opts_b[@]}" >/dev/null 2>&1; echo $?) 2>/dev/null
    [ "$rc" -eq 137 ] || { fail "$call #$k: not killed (exit $rc)"; continue; }
    killed=$((killed + 1))
    never_mixed "$work/job" "killed on $call #$k" a b
    "$qxfont" generate "$work/job/demo.qx" "${opts_c[@]}" --no-sync >/dev/null || fail "$call #$k: the next run failed"
    clean "$work/job" "the run after a kill on $call #$k" c
  done
done
echo "stress-outputs: $killed runs killed on entry to a system call"

# ---- non-regular inputs, a busy job ----
rm -rf "$work/odd" && mkdir -p "$work/odd"
cp "$work/ref/demo.qx" "$work/odd/dir.qx" && mkdir "$work/odd/dir.fnt"
cp "$work/ref/demo.qx" "$work/odd/fifo.qx" && mkfifo "$work/odd/fifo.fnt"
cp "$work/ref/demo.qx" "$work/odd/dev.qx" && ln -s /dev/zero "$work/odd/dev.fnt"
mkfifo "$work/odd/pipe.qx" && cp "$work/ref/demo.fnt" "$work/odd/pipe.fnt"
for input in dir.qx fifo.qx dev.qx pipe.qx; do
  cmds=(generate)
  [ "$input" != pipe.qx ] || cmds+=(info) # info reads no font data
  for cmd in "${cmds[@]}"; do
    rc=0
    out=$(timeout 10 "$qxfont" "$cmd" "$work/odd/$input" 2>&1 >/dev/null) || rc=$?
    [ "$rc" -eq 1 ] || fail "$cmd $input: exit $rc ($out)"
    [[ "$(joined "$out")" == *": a directory, not a file" || "$(joined "$out")" == *": not a regular file" ]] || fail "$cmd $input: $out"
  done
done
fresh "$work/job"
exec 9>"$work/job/demo_t.lock"
flock 9
rc=0
out=$("$qxfont" generate "$work/job/demo.qx" "${opts_b[@]}" --no-wait 2>&1 >/dev/null) || rc=$?
[ "$rc" -eq 5 ] || fail "--no-wait on a busy job: exit $rc ($out)"
exec 9>&-
clean "$work/job" "--no-wait on a busy job" a

# ---- killed and interrupted at random moments, on a larger job ----
# Each kill comes at a random moment of a run, timed from the moment the program runs (the shell and env
# that start it take signals as it does not) and from a run's measured length (the median of three runs).
# A kill that comes after the run ended hit nothing and is tried again, sooner, up to eight times: each
# signal of each round must hit a running run, or the script fails. It says how many kills hit one.
reference 8
exec {nap}<> <(:)
nap() { [ "$1" -le 0 ] || read -rt "$(printf '0.%06d' "$1")" -u "$nap" || :; } # microseconds, under a second
now() { local t=${EPOCHREALTIME/[.,]/}; echo "$((10#$t))"; }
program=$(basename "$qxfont" | cut -c1-15) # its name in /proc/PID/comm

# One run of option set b on a fresh job with SIGNAL DELAY microseconds after the program started (none:
# no signal); sets rc to its exit status and ran_us to its length from its start to its end.
killed_run() {
  local sig=$1 delay=${2:-} pid start comm=""
  local reset=(env --default-signal="$sig")
  [ "$sig" != KILL ] && [ -n "$delay" ] || reset=()
  fresh "$work/job"
  "${reset[@]}" "$qxfont" generate "$work/job/demo.qx" "${opts_b[@]}" >/dev/null 2>&1 &
  pid=$!
  while read -r comm 2>/dev/null <"/proc/$pid/comm" && [ "$comm" != "$program" ]; do :; done
  start=$(now)
  if [ -n "$delay" ]; then
    nap "$((delay - ($(now) - start)))"
    kill -"$sig" "$pid" 2>/dev/null || true
    kills=$((kills + 1))
  fi
  rc=0
  wait "$pid" 2>/dev/null || rc=$?
  ran_us=$(($(now) - start))
}
kills=0 hits=0 backups=0
lengths=()
for k in 1 2 3; do
  killed_run KILL
  [ "$rc" -eq 0 ] || fail "a timed run failed (exit $rc)"
  lengths+=("$ran_us")
done
run_us=$(printf '%s\n' "${lengths[@]}" | sort -n | sed -n 2p)
[ "$run_us" -lt 1000000 ] || run_us=999999
echo "stress-outputs: a run on the 8 MiB job takes $((run_us / 1000)) ms"

# The names in DIR but the job, its lock and its pair; the backups of a swap are left out when ALLOW.
others() {
  local name
  for name in $(cd "$1" && ls -A); do
    case "$name" in demo.fnt | demo.qx | demo_t.fnt | demo_t.lock | demo_t.qx) continue ;; esac
    [ "$2" = allow ] && [[ "$name" =~ ^\.qx-[0-9a-f]{16}-[0-9a-f]{16}\.old$ ]] && continue
    echo "$name"
  done
}

for ((r = 1; r <= rounds; r++)); do
  for sig in KILL INT TERM HUP; do
    case "$sig" in KILL) want=137 ;; INT) want=130 ;; TERM) want=143 ;; HUP) want=129 ;; esac
    # A moment of the run's first nine tenths; after a miss, one of the first nine tenths of the run it
    # missed (a loaded machine's runs vary), and of a half, a quarter ... of it after further misses.
    length=$((run_us * 9 / 10))
    for attempt in 1 2 3 4 5 6 7 8; do
      delay=$((RANDOM * 32768 + RANDOM))
      delay=$((delay % (length + 1)))
      killed_run "$sig" "$delay"
      [ "$rc" -eq 0 ] || break
      length=$((ran_us * 9 / 10 >> attempt))
    done
    what="SIG$sig at $((delay / 1000)) ms, round $r"
    if [ "$rc" -eq 0 ]; then
      fail "$what: eight kills came after the run ended"
      clean "$work/job" "$what, too late" b
      continue
    fi
    [ "$rc" -eq "$want" ] || { fail "$what: exit $rc, expected $want"; continue; }
    hits=$((hits + 1))
    if [ "$sig" = KILL ]; then
      never_mixed "$work/job" "$what" a b
    else
      # Stopped before the swap: the earlier pair and nothing else. During or after it: the new pair,
      # and perhaps the earlier pair's backups, which the next run removes.
      pair=$(which_fnt "$work/job")
      [ "$pair" = a ] || pair=b
      [ "$(which_fnt "$work/job")" = "$pair" ] && [ "$(which_qx "$work/job")" = "$pair" ] ||
        fail "$what: the pair is not a whole one (fnt $(which_fnt "$work/job"), qx $(which_qx "$work/job"))"
      left=$(others "$work/job" "$([ "$pair" = b ] && echo allow)")
      [ -z "$left" ] || fail "$what: left behind: $left"
      [ -z "$(others "$work/job" allow)" ] && [ -n "$(others "$work/job" none)" ] && backups=$((backups + 1))
    fi
    "$qxfont" generate "$work/job/demo.qx" "${opts_c[@]}" --no-sync >/dev/null || fail "the run after $what"
    clean "$work/job" "the run after $what" c
  done
done
echo "stress-outputs: $hits of $kills random kills (SIGKILL, SIGINT, SIGTERM, SIGHUP) hit a running run;" \
  "$backups signals came during the swap and left backups, and the next run removed them"

# ---- three runs at a time, different options ----
reference 1
fresh "$work/job"
concurrent=$((rounds * 3))
for ((r = 1; r <= concurrent; r++)); do
  pids=()
  for name in a b c; do
    declare -n o="opts_$name"
    "$qxfont" generate "$work/job/demo.qx" "${o[@]}" --no-sync >/dev/null 2>"$work/err-$name" &
    pids+=($!)
    unset -n o
  done
  for pid in "${pids[@]}"; do wait "$pid" || fail "concurrent round $r: a run failed: $(cat "$work"/err-*)"; done
  run=$(which_fnt "$work/job")
  clean "$work/job" "concurrent round $r" "$run"
done
echo "stress-outputs: $concurrent rounds of three concurrent runs"

[ "$failures" -eq 0 ] || { echo "stress-outputs: $failures failures"; exit 1; }
echo "stress-outputs: all passed"
