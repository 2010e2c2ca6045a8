#!/usr/bin/env sh
# Writes a Windows icon file OUT.ico holding the given PNG images (each at most 256 pixels square, as
# rsvg-convert makes them); Windows reads PNG images in an icon file since Vista.
# Usage: png-to-ico.sh OUT.ico SIZE:FILE.png...
set -eu
out=$1
shift

# A number as `bytes` bytes, least significant first.
le() {
  n=$1 bytes=$2
  while [ "$bytes" -gt 0 ]; do
    printf "\\$(printf %03o $((n % 256)))"
    n=$((n / 256))
    bytes=$((bytes - 1))
  done
}

count=$#
offset=$((6 + 16 * count))
{
  le 0 2; le 1 2; le "$count" 2
  for image in "$@"; do
    size=${image%%:*} file=${image#*:}
    length=$(wc -c < "$file")
    # Width and height in one byte each, 0 meaning 256; no palette; one plane; 32 bits a pixel.
    le $((size % 256)) 1; le $((size % 256)) 1; le 0 1; le 0 1; le 1 2; le 32 2
    le "$length" 4; le "$offset" 4
    offset=$((offset + length))
  done
  for image in "$@"; do
    cat "${image#*:}"
  done
} > "$out"
