#!/usr/bin/env bash
# Every menu command of the window, and its shortcut, is described in qxfont-editor(1).
# Usage: man-menus.sh MENUS.cpp QXFONT-EDITOR.1
set -euo pipefail
source=$1
page=$2
# The page as a reader sees it, without bold and underline.
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/.\x08//g')

# "File > Import (Ctrl+O)" for each addAction, from the menu it follows and the shortcut set after it.
entries=$(awk '
    function label(line) { sub(/.*tr\("/, "", line); sub(/".*/, "", line); gsub(/&/, "", line); return line }
    function flush() { if (item != "") print item (keys != "" ? " (" keys ")" : ""); item = ""; keys = "" }
    /addMenu\(tr\("|new QMenu\(tr\("/ { flush(); menu = label($0) }
    /addAction\(tr\("/ { flush(); item = menu " > " label($0) }
    /setShortcut\(QKeySequence\(Qt::|SetStandardShortcut\(.*QKeySequence\(Qt::/ {
        s = $0; sub(/.*QKeySequence\(/, "", s); sub(/\)\).*/, "", s)
        gsub(/Qt::CTRL/, "Ctrl", s); gsub(/Qt::SHIFT/, "Shift", s); gsub(/Qt::ALT/, "Alt", s); gsub(/Qt::Key_/, "", s)
        gsub(/ *\| */, "+", s); keys = s
    }
    END { flush() }' "$source")
[ -n "$entries" ] || { echo "no menu commands found in $source"; exit 1; }

missing=0
while IFS= read -r entry; do
    if ! grep -qF -- "$entry" <<<"$text"; then
        echo "$source has the menu command \"$entry\", $page does not"
        missing=1
    fi
done <<<"$entries"
exit $missing
