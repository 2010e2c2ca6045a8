#!/bin/sh
# Runs a Windows program under Wine, for ctest: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The Wine prefix is made on the first run. The first program of a Wine session starts the session's
# services, which keep that program's output open for as long as the session lasts, and ctest would wait
# for them: so the session is started apart, its output sent nowhere, one run doing it while the others
# wait (the lock not left to the server, which outlives them). The server stays a few seconds after the
# last program, for the next.
set -eu
WINEPREFIX=$1
shift
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$WINEPREFIX")"
flock -o "$WINEPREFIX.lock" sh -c '
  if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot -i; fi
  if wineserver -p5; then wineboot; fi' </dev/null >/dev/null 2>&1 || true
exec wine "$@"
