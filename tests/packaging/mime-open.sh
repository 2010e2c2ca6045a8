#!/usr/bin/env bash
# A desktop with the package's MIME types and desktop entry sees a .qx and a .qxjob file as the job's types,
# offers the window for both first, and the window opens a job from its job file.
# Usage: mime-open.sh MIME.xml APP.desktop BINDIR
set -euo pipefail
mime_xml=$1
desktop=$2
bindir=$3
app=$(basename "$desktop")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/share/mime/packages" "$tmp/share/applications"
cp "$mime_xml" "$tmp/share/mime/packages/"
cp "$desktop" "$tmp/share/applications/"
# What the package's triggers do on installation.
update-mime-database "$tmp/share/mime" >/dev/null 2>&1
update-desktop-database "$tmp/share/applications"
export XDG_DATA_HOME=$tmp/share XDG_DATA_DIRS=$tmp/share:/usr/share PATH=$bindir:$PATH

"$bindir/qxfont" sample "$tmp/job" >/dev/null
printf '# Choices for demo.qx (QX Font Editor)\nversion = 1\n' >"$tmp/job/demo.qxjob"

fail() { echo "mime-open: $*" >&2; exit 1; }
for pair in "demo.qx application/x-qx-configuration" "demo.qxjob application/x-qx-job"; do
    set -- $pair
    type=$(gio info -a standard::content-type "$tmp/job/$1" | sed -n 's/^ *standard::content-type: //p')
    [ "$type" = "$2" ] || fail "$1 is seen as '$type', not $2"
    default=$(gio mime "$2" | sed -n 's/^Default application for .*: //p')
    [ "$default" = "$app" ] || fail "$2 opens with '$default', not $app"
    echo "$1: $type, opened by $default"
done

# The desktop entry's command on the job file: the window opens and stays (an unknown argument or a crash
# would end it at once).
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
command=${exec_line//%f/$tmp/job/demo.qxjob}
status=0
QT_QPA_PLATFORM=offscreen timeout 3 $command >"$tmp/out" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$tmp/out"; fail "'$command' ended with status $status instead of staying open"; }
echo "$command: the window stays open"
