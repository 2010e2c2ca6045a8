#!/usr/bin/env bash
# An answer the program gives without a display (--version, --help): it passes when the program exits 0,
# says nothing on standard error and prints EXPECTED, or with "--start" something that begins with it.
# Usage: answers.sh PROGRAM OPTION EXPECTED [--start]
set -uo pipefail
err=$(mktemp)
trap 'rm -f "$err"' EXIT
rc=0
out=$(DISPLAY= WAYLAND_DISPLAY= timeout 30 "$1" "$2" 2>"$err") || rc=$?
[ "$rc" -eq 0 ] || { echo "$1 $2: exit $rc"; cat "$err"; exit 1; }
[ ! -s "$err" ] || { echo "$1 $2: said on standard error:"; cat "$err"; exit 1; }
if [ "${4:-}" = --start ]; then
  [[ "$out" == "$3"* ]] || { echo "$1 $2: expected a start of \"$3\", got:"; echo "$out"; exit 1; }
else
  [ "$out" = "$3" ] || { echo "$1 $2: expected \"$3\", got:"; echo "$out"; exit 1; }
fi
