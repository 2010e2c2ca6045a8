#!/usr/bin/env bash
# What `make run` does once the programs are built: the sample job in SAMPLE, then the window on it, or
# without a display the job as `qxfont info` shows it.
#
# A sample job already there is reused as it is when it is current (both files there, made after this
# build of qxfont); one that an earlier build made, or that lacks a file, is replaced, and a line says so.
# SAMPLE is make's own folder under the build folder.
#
# Usage: scripts/run-sample.sh BIN SAMPLE (BIN: the folder of qxfont and qxfont-editor)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: scripts/run-sample.sh BIN SAMPLE" >&2; exit 2; }
bin=$(cd "$1" && pwd)
mkdir -p "$2"
sample=$(cd "$2" && pwd)
qx=$sample/demo.qx
fnt=$sample/demo.fnt

if [ -f "$qx" ] && [ -f "$fnt" ] && [ "$qx" -nt "$bin/qxfont" ] && [ "$fnt" -nt "$bin/qxfont" ]; then
  echo "The sample job $qx is current: reused."
else
  if [ -e "$qx" ] || [ -e "$fnt" ]; then
    echo "The sample job in $sample is of an earlier build or incomplete: replaced."
  fi
  "$bin/qxfont" sample "$sample" --force
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Started in the sample's folder, so that the open dialog starts there too.
  cd "$sample"
  exec "$bin/qxfont-editor" "$qx"
fi
echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): the window cannot open here."
echo "The sample job, as qxfont info shows it:"
exec "$bin/qxfont" info "$qx"
