#!/usr/bin/env bash
# `make run`'s recipe (scripts/run-sample.sh) without a display, run after run in one sample folder: each
# run exits 0 and shows the sample job; a current sample is reused as it is, one older than the program
# or missing a file is replaced.
# Usage: make-run.sh RUN_SAMPLE BIN
set -uo pipefail
recipe=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DISPLAY= WAYLAND_DISPLAY=
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run WHAT WANT: one run of the recipe; WANT is "made", "reused" or "replaced".
run() {
  local what=$1 want=$2 out rc=0
  out=$(timeout 60 "$recipe" "$bin" "$work/sample" 2>&1) || rc=$?
  [ "$rc" -eq 0 ] || { fail "$what: exit $rc"$'\n'"$out"; return; }
  [ -f "$work/sample/demo.qx" ] && [ -f "$work/sample/demo.fnt" ] || fail "$what: the sample job is not there"
  # The job as info shows it, after the note that no window can open.
  [[ "$out" == *"No display"*"The sample job, as qxfont info shows it:"*"demo.fnt"* ]] ||
    fail "$what: info's report is missing"$'\n'"$out"
  local made=no reused=no replaced=no
  [[ "$out" != *"Wrote $work/sample/demo.qx"* ]] || made=yes
  [[ "$out" != *": reused."* ]] || reused=yes
  [[ "$out" != *": replaced."* ]] || replaced=yes
  case "$want" in
    made) [ "$made$reused$replaced" = yesnono ] ;;
    reused) [ "$made$reused$replaced" = noyesno ] ;;
    replaced) [ "$made$reused$replaced" = yesnoyes ] ;;
  esac || fail "$what: expected the sample $want (made $made, reused $reused, replaced $replaced)"$'\n'"$out"
}

run "the first run" made
run "the second run" reused
# A choice saved to the job from the window stays over the next run.
# The second run left the job as it was.
stamp() { stat -c '%i %Y %s' "$work/sample/demo.qx" "$work/sample/demo.fnt" 2>/dev/null; }
before=$(stamp)
run "the third run" reused
[ "$(stamp)" = "$before" ] || fail "the third run changed a current sample job"
touch -d '2000-01-01' "$work/sample/demo.fnt"
run "a run after a new build of qxfont" replaced
rm "$work/sample/demo.fnt"
run "a run where demo.fnt is missing" replaced
run "the run after that" reused

[ "$failures" -eq 0 ] || exit 1
echo "make-run: six runs, each exits 0"
