#!/usr/bin/env bash
# The output protocol with real processes in the places people keep jobs:
#  - a file size limit (ulimit -f): "Disk full", exit 1, the earlier pair whole, nothing left;
#  - a memory limit (ulimit -v) under -j: threads and memory refused, exit 1, never an abort or half a pair;
#  - file names with control characters: never reach the terminal raw, in errors or in "Wrote";
#  - with --users (as root: makes two users and a project group, idempotently): a setgid project folder
#    where both take turns under umask 077 on each other's outputs: the lock file serves both, link() of
#    the other's font data is refused (fs.protected_hardlinks) and the old pair is still restorable: the
#    last rename made to fail leaves exit 1 and the other's pair byte for byte; the same for the job
#    file --save-job writes with the pair; a file planted by one in a sticky folder never blocks the other.
#
# Usage: scripts/shared-folders.sh QXFONT [--users]
set -euo pipefail

qxfont=$(realpath "$1")
with_users=${2:-}

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# A message wrapped onto indented lines (wider than 80 columns), on one line again.
joined() { sed -e ':a' -e 'N' -e '$!ba' -e 's/\n  / /g' <<<"$1"; }

hash_of() { if [ -e "$1" ]; then sha256sum <"$1" | cut -c1-64; else echo missing; fi; }
names_in() { (cd "$1" && ls -A | tr '\n' ' '); }

# ---- a file size limit ----
mkdir "$work/limit"
"$qxfont" sample "$work/limit" --size 2 >/dev/null
"$qxfont" generate "$work/limit/demo.qx" --no-sync >/dev/null
before="$(hash_of "$work/limit/demo_t.fnt") $(hash_of "$work/limit/demo_t.qx")"
rc=0
err=$( (ulimit -f 512 && "$qxfont" generate "$work/limit/demo.qx" --keep 11=all --no-sync 2>&1 >/dev/null)) || rc=$?
[ "$rc" -eq 1 ] || fail "ulimit -f: exit $rc ($err)"
[[ "$(joined "$err")" == *"Disk full"* ]] || fail "ulimit -f: no \"Disk full\" ($err)"
[ "$before" = "$(hash_of "$work/limit/demo_t.fnt") $(hash_of "$work/limit/demo_t.qx")" ] || fail "ulimit -f: the earlier pair changed"
[ "$(names_in "$work/limit")" = "demo.fnt demo.qx demo_t.fnt demo_t.lock demo_t.qx " ] ||
  fail "ulimit -f: left behind: $(names_in "$work/limit")"

# ---- a limit on memory: -j's threads refused, jobs short of memory; never an abort, nothing half-made ----
# (A build under a sanitizer cannot start at all under such a limit: the case is then left out.)
if (ulimit -v 60000 && "$qxfont" --version >/dev/null 2>&1); then
  for k in 1 2 3 4 5 6 7 8; do "$qxfont" sample "$work/many/$k" --size 1 >/dev/null; done
  rc=0
  err=$( (ulimit -v 60000 && "$qxfont" generate -q --no-sync -j 8 "$work"/many/*/demo.qx 2>&1 >/dev/null)) || rc=$?
  # How much the limit refuses depends on the machine's libraries: done, or a fault said; never a crash.
  [ "$rc" -eq 0 ] || { [ "$rc" -eq 1 ] && [ -n "$err" ]; } || fail "ulimit -v: exit $rc ($err)"
  [[ "$err" != *terminate* ]] || fail "ulimit -v: the process aborted ($err)"
  for k in 1 2 3 4 5 6 7 8; do
    names=$(names_in "$work/many/$k")
    [[ "$names" == "demo.fnt demo.qx "* ]] || fail "ulimit -v: job $k: $names"
    [[ "$names" != *.qx-* ]] || fail "ulimit -v: job $k left temporaries: $names"
    if [ -e "$work/many/$k/demo_t.fnt" ] && [ ! -e "$work/many/$k/demo_t.qx" ]; then fail "ulimit -v: job $k has half a pair"; fi
  done
fi

# ---- control characters in file names ----
odd=$'a\e[31mred\a\nline'
mkdir "$work/$odd"
"$qxfont" sample "$work/$odd" --size 1 >/dev/null
out=$("$qxfont" generate "$work/$odd/demo.qx" --no-sync 2>&1) || fail "odd names: generate failed ($out)"
# Nothing of the name reaches the terminal raw: no escape, no bell, and one line per "Wrote" name.
if printf '%s' "$out" | grep -q $'[\e\a]'; then fail "odd names: a control character in the output"; fi
[[ "$out" == *'a\x1B[31mred\x07\x0Aline/demo_t.fnt'* ]] || fail "odd names: the name is not quoted ($out)"
rm "$work/$odd/demo.fnt"
err=$("$qxfont" generate "$work/$odd/demo.qx" 2>&1 >/dev/null) && fail "odd names: a missing input went through"
if printf '%s' "$err" | grep -q $'[\e\a]'; then fail "odd names: a control character in the error"; fi
# One message: a line wider than the terminal goes on on lines of its own, indented.
[ "$(printf '%s\n' "$err" | grep -vc '^  ')" -eq 1 ] || fail "odd names: the error is not one message ($err)"

# ---- a path longer than PATH_MAX: said as such, not as a missing file ----
long="$work/$(printf 'd%.0s' {1..200})"
for _ in $(seq 1 21); do long="$long/$(printf 'd%.0s' {1..200})"; done
err=$("$qxfont" info "$long/demo.qx" 2>&1 >/dev/null) && fail "a path over PATH_MAX went through"
[[ "$(joined "$err")" == *"Invalid filename (file name too long)"* ]] || fail "a path over PATH_MAX: $err"

# ---- two users in a project folder ----
if [ "$with_users" = --users ]; then
  [ "$(id -u)" -eq 0 ] || { echo "shared-folders: --users needs root"; exit 1; }
  command -v strace >/dev/null || { echo "shared-folders: strace is missing (scripts/deps.sh installs it)"; exit 1; }
  getent group qxproject >/dev/null || groupadd qxproject
  for user in qxalice qxbob; do
    id "$user" >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin "$user"
    usermod -a -G qxproject "$user"
  done
  # as USER COMMAND...: runs it as USER, in the project group, under umask 077.
  as() {
    local user=$1
    shift
    setpriv --reuid="$user" --regid=qxproject --init-groups -- bash -c 'umask 077 && exec "$@"' as "$@"
  }
  # The program must be reachable by both users.
  cp "$qxfont" "$work/qxfont" && chmod 755 "$work/qxfont"
  q="$work/qxfont"
  dir="$work/project"
  mkdir "$dir" && chgrp qxproject "$dir" && chmod 2775 "$dir"
  setpriv --reuid=qxalice --regid=qxproject --init-groups -- bash -c 'umask 002 && exec "$@"' as \
    "$q" sample "$dir" --size 1 >/dev/null

  as qxalice "$q" generate "$dir/demo.qx" >/dev/null || fail "alice's first run failed"
  lock_mode=$(stat -c '%a %G' "$dir/demo_t.lock")
  [ "$lock_mode" = "660 qxproject" ] || fail "the lock file is $lock_mode, not 660 qxproject"

  # Bob replaces alice's private outputs: link() of them is refused; the run goes through all the same.
  out=$(as qxbob "$q" generate "$dir/demo.qx" --keep 11=all 2>&1) || fail "bob's run failed: $out"
  [ "$(names_in "$dir")" = "demo.fnt demo.qx demo_t.fnt demo_t.lock demo_t.qx " ] || fail "bob's run left: $(names_in "$dir")"
  [ "$(stat -c %U "$dir/demo_t.fnt")" = qxbob ] || fail "bob's outputs are not bob's"
  bobs="$(hash_of "$dir/demo_t.fnt") $(hash_of "$dir/demo_t.qx")"

  # Alice's run whose last rename fails (bob's private font data could not be linked, so it was moved
  # aside): exit 1, and bob's pair is back, name for name, nothing else left.
  renames=$(as qxalice strace -f -qq -e trace=renameat "$q" generate "$dir/demo.qx" --keep 13=all --no-sync 2>&1 \
    >/dev/null | grep -c 'renameat(' || true)
  as qxbob "$q" generate "$dir/demo.qx" --keep 11=all --no-sync >/dev/null
  [ "$renames" -ge 3 ] || fail "alice's run made $renames renames"
  rc=0
  err=$(as qxalice strace -f -qq -o /dev/null -e trace=renameat -e inject=renameat:error=EIO:when="$renames" \
    "$q" generate "$dir/demo.qx" --keep 13=all 2>&1 >/dev/null) || rc=$?
  [ "$rc" -eq 1 ] || fail "alice's failed run: exit $rc ($err)"
  [[ "$(joined "$err")" == *"Input/output error"* ]] || fail "alice's failed run: $err"
  [ "$bobs" = "$(hash_of "$dir/demo_t.fnt") $(hash_of "$dir/demo_t.qx")" ] || fail "alice's failed run changed bob's pair"
  [ "$(stat -c %U "$dir/demo_t.fnt") $(stat -c %U "$dir/demo_t.qx")" = "qxbob qxbob" ] ||
    fail "alice's failed run gave back copies, not bob's files"
  [ "$(names_in "$dir")" = "demo.fnt demo.qx demo_t.fnt demo_t.lock demo_t.qx " ] ||
    fail "alice's failed run left: $(names_in "$dir")"

  # The job file saved with the pair over the other user's private one (which neither may read: --no-job):
  # it goes in as the outputs do (the link refused, so it is moved aside), and when its rename, the run's
  # last, fails, the earlier pair and job file are back, byte for byte and owner for owner, nothing left.
  clean_names() { names_in "$dir" | sed 's/^\.qx-[0-9a-f]\{16\}\.lock //'; }
  as qxalice "$q" generate "$dir/demo.qx" --save-job --no-sync >/dev/null || fail "alice's --save-job failed"
  renames=$(as qxbob strace -f -qq -e trace=renameat "$q" generate "$dir/demo.qx" --no-job --keep 11=none --save-job --no-sync \
    2>&1 >/dev/null | grep -c 'renameat(' || true)
  [ "$renames" -ge 4 ] || fail "bob's --save-job made $renames renames"
  [ "$(stat -c %U "$dir/demo.qxjob")" = qxbob ] || fail "bob's --save-job did not write the job file"
  [ "$(clean_names)" = "demo.fnt demo.qx demo.qxjob demo_t.fnt demo_t.lock demo_t.qx " ] ||
    fail "bob's --save-job left: $(names_in "$dir")"
  as qxalice "$q" generate "$dir/demo.qx" --no-job --keep 13=all --save-job --no-sync >/dev/null
  alices="$(hash_of "$dir/demo_t.fnt") $(hash_of "$dir/demo_t.qx") $(hash_of "$dir/demo.qxjob")"
  rc=0
  err=$(as qxbob strace -f -qq -o /dev/null -e trace=renameat -e inject=renameat:error=EIO:when="$renames" \
    "$q" generate "$dir/demo.qx" --no-job --keep 11=none --save-job 2>&1 >/dev/null) || rc=$?
  [ "$rc" -eq 1 ] || fail "bob's failed --save-job: exit $rc ($err)"
  [[ "$(joined "$err")" == *"demo.qxjob"*"Input/output error"* ]] || fail "bob's failed --save-job: $err"
  [ "$alices" = "$(hash_of "$dir/demo_t.fnt") $(hash_of "$dir/demo_t.qx") $(hash_of "$dir/demo.qxjob")" ] ||
    fail "bob's failed --save-job changed alice's pair or job file"
  [ "$(stat -c %U "$dir/demo.qxjob")" = qxalice ] || fail "bob's failed --save-job gave back a copy of the job file"
  [ "$(clean_names)" = "demo.fnt demo.qx demo.qxjob demo_t.fnt demo_t.lock demo_t.qx " ] ||
    fail "bob's failed --save-job left: $(names_in "$dir")"
  rm -f "$dir/demo.qxjob" "$dir"/.qx-*.lock

  # A folder bob may not write: said as what could not be done, to which file, in words.
  private="$work/private"
  mkdir "$private" && chown qxalice "$private" && chmod 755 "$private"
  setpriv --reuid=qxalice --regid=qxproject --init-groups -- bash -c 'umask 022 && exec "$@"' as \
    "$q" sample "$private" --size 1 >/dev/null
  rc=0
  err=$(as qxbob "$q" generate "$private/demo.qx" 2>&1 >/dev/null) || rc=$?
  [ "$rc" -eq 1 ] && [ "$(joined "$err")" = "qxfont: cannot create the lock file $private/demo_t.lock: File access denied" ] ||
    fail "a folder bob may not write: exit $rc, $err"

  # Bob may read alice's pair but neither write her folder nor open her lock file (0600): his checks,
  # three at once, get the true answer and make nothing; with a lock file he may only read, he shares it.
  setpriv --reuid=qxalice --regid=qxproject --init-groups -- bash -c 'umask 022 && exec "$@"' as \
    "$q" generate "$private/demo.qx" --no-sync >/dev/null || fail "alice's run in her folder failed"
  before=$(names_in "$private")
  pids=()
  for k in 1 2 3; do
    as qxbob "$q" generate --check -q --no-wait "$private/demo.qx" >"$work/check$k" 2>&1 &
    pids+=($!)
  done
  for k in 1 2 3; do
    wait "${pids[$((k - 1))]}" || fail "bob's check $k of three at once: exit $? ($(cat "$work/check$k"))"
  done
  rc=0
  as qxbob "$q" generate --check -q --keep 11=all "$private/demo.qx" >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq 6 ] || fail "bob's check of a stale pair: exit $rc, not 6"
  chmod 644 "$private/demo_t.lock"
  as qxbob "$q" generate --check -q --no-wait "$private/demo.qx" || fail "bob's check sharing a lock he may read: exit $?"
  [ "$(names_in "$private")" = "$before" ] || fail "bob's checks made: $(names_in "$private")"

  # A sticky folder: bob's planted files, in the old form and in a run's exact form, never block alice.
  sticky="$work/sticky"
  mkdir "$sticky" && chmod 1777 "$sticky"
  setpriv --reuid=qxalice --regid=qxproject --init-groups -- bash -c 'umask 022 && exec "$@"' as \
    "$q" sample "$sticky" --size 1 >/dev/null
  as qxalice "$q" generate "$sticky/demo.qx" >/dev/null
  as qxbob bash -c "touch '$sticky/demo_t.qx.old-000000000000' '$sticky/.qx-0000000000000000-0000000000000000.old'"
  out=$(as qxalice "$q" generate "$sticky/demo.qx" --keep 11=all 2>&1) || fail "bob's planted files blocked alice: $out"
  [[ "$out" == *"demo_t.qx.old-000000000000: left alone"* ]] || fail "no note on bob's look-alike: $out"
  [ -e "$sticky/demo_t.qx.old-000000000000" ] || fail "bob's file was removed"
  # Bob's link at alice's job file's name there, to a file of hers: her --save-job does not write through it.
  as qxalice bash -c "echo precious >'$private/notes'"
  as qxbob ln -s "$private/notes" "$sticky/demo.qxjob"
  rc=0
  err=$(as qxalice "$q" generate "$sticky/demo.qx" --no-job --save-job --no-sync 2>&1 >/dev/null) || rc=$?
  [ "$rc" -eq 1 ] && [[ "$(joined "$err")" == *"demo.qxjob: a symbolic link of another user's"* ]] ||
    fail "alice's --save-job through bob's link: exit $rc, $err"
  [ "$(cat "$private/notes")" = precious ] || fail "alice's --save-job wrote through bob's link"
  [ "$(ls -A "$private" | grep -c '^\.qx-')" -eq 0 ] || fail "alice's --save-job left a lock beside the link's target"
fi

[ "$failures" -eq 0 ] || exit 1
echo "shared-folders: all cases passed${with_users:+ (with two users)}"
