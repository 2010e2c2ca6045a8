#!/usr/bin/env bash
# Runs accessibility.py (with the system Python, which has the Debian package pyatspi) in a D-Bus session and an X server of its own (both end with it).
# Usage: accessibility.sh QXFONT QXFONT_EDITOR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec timeout -k 5 90 dbus-run-session -- xvfb-run -a -s "-screen 0 800x600x24" \
  /usr/bin/python3 "$here/accessibility.py" "$@"
