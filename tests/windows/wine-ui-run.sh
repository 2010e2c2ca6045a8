#!/bin/sh
# Runs one of the window's test programs under Wine, for ctest: wine-ui-run.sh PREFIX PROGRAM.exe [ARGS...]
# The windows go to the X server of $DISPLAY (ctest runs under xvfb-run); without one the test is skipped
# (exit 77), saying why.
set -eu
if [ -z "${DISPLAY:-}" ]; then
  echo "skipped: the window's tests under Wine need an X server (run ctest under xvfb-run)"
  exit 77
fi
# Qt Test's log reaches no pipe from a program under Wine with the windows platform: it goes to the file
# that is standard error here.
exec "$(dirname "$0")/wine-run.sh" "$@" -o 'Z:\dev\stderr,txt'

