#!/usr/bin/env bash
# A man page read at 80 columns: no line wider, and no word hyphenated across lines (a path or an
# option broken in two cannot be copied). Usage: man-width.sh PAGE...
set -uo pipefail
bad=0
for page; do
    text=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$page" 2>/dev/null | col -b) || { echo "$page: man failed"; exit 1; }
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        if [ "${#line}" -gt 80 ]; then
            echo "$page:$n: ${#line} columns: $line"
            bad=1
        fi
        case $line in
        *[[:alpha:]]‐ | *[[:alpha:]]-)
            # a word broken at a hyphenation point (an option's own trailing dash is never at a line's end)
            echo "$page:$n: hyphenated: $line"
            bad=1
            ;;
        esac
    done <<<"$text"
done
[ "$bad" -eq 0 ] && echo "every line within 80 columns, nothing hyphenated"
exit "$bad"
