#!/usr/bin/env bash
# Runs accessibility.py (with the system Python, which has the Debian package pyatspi) in a D-Bus session,
# an X server and a runtime folder of its own, all ended or removed with it: the accessibility bus puts its
# socket in the runtime folder and its address on the display, so runs at the same time must not share
# either (the X server's number is searched from a random start). On a loaded machine the bus may still
# fail to come up (its registry times out, or libatspi aborts the checker): such a run, which checked
# nothing, is tried once more.
# Usage: accessibility.sh QXFONT QXFONT_EDITOR
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
for attempt in 1 2; do
  timeout -k 5 90 dbus-run-session -- xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 800x600x24" \
    /usr/bin/python3 "$here/accessibility.py" "$@"
  status=$?
  [ "$status" -ne 75 ] && [ "$status" -lt 128 ] && break
  echo "accessibility: the accessibility bus did not come up (attempt $attempt, status $status)" >&2
done
exit "$status"
