#!/usr/bin/env bash
# Every long option that `qxfont --help` and each command's --help list is described in qxfont(1).
# Usage: man-options.sh QXFONT QXFONT.1
set -euo pipefail
qxfont=$1
page=$2

# The man page's text with troff's escaped hyphens as plain ones.
text=$(sed 's/\\-/-/g' "$page")

help=$("$qxfont" --help)
commands=$(printf '%s\n' "$help" | awk '/^[A-Za-z ]*[Cc]ommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }')
[ -n "$commands" ] || { echo "no commands found in qxfont --help"; exit 1; }

missing=0
check() {
    local where=$1 options
    options=$(grep -oE -- '--[a-z][a-z-]*' | sort -u)
    [ -n "$options" ] || { echo "no options found in $where"; missing=1; return; }
    for option in $options; do
        if ! grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text"; then
            echo "$where lists $option, $page does not"
            missing=1
        fi
    done
}

check "qxfont --help" <<<"$help"
for command in $commands; do
    grep -qE "^\\.(B|BI|BR|TP)? *\"?$command\b" <<<"$text" || grep -qE "^\\.B qxfont $command\b" <<<"$text" ||
        { echo "$page does not describe the command $command"; missing=1; }
    check "qxfont $command --help" <<<"$("$qxfont" "$command" --help)"
done
exit $missing
