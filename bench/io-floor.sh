#!/usr/bin/env bash
# The floor under `qxfont generate --no-sync` with the default options on the two 31 MiB job shapes of
# compare.sh (the sample and the widths shape): the file calls one run makes on the job's font data and its
# output (its reads, writes and in-kernel copies, recorded with strace) are replayed by a program that does
# nothing else (no checks, no lock, no conversion, nothing printed), in interleaved rounds with `sync`
# before every command (the replay and generate in alternating order), against `cp` of the font data and
# generate itself.
# It prints the median per-round ratios of generate to the replay (with their quartiles; in wall time and in
# CPU time, which the other work of a busy machine changes less) and to cp, and what generate adds to the
# replay.
#
# Usage: bench/io-floor.sh QXFONT WORKDIR [ROUNDS] [SIZE] [SHAPES]
#   QXFONT   the qxfont binary; qxfont-ioreplay and qxfont-runstat must be beside it
#   WORKDIR  a scratch folder (the jobs are made in WORKDIR/floor and removed at the end)
#   ROUNDS   interleaved rounds (default 25)
#   SIZE     the font data's size in MiB, as `qxfont sample --size` takes it (default 31; 1024 for the 1 GiB
#            job, which needs about 4 GiB free in WORKDIR)
#   SHAPES   the job shapes, space-separated (default "sample widths")
set -euo pipefail

usage="usage: io-floor.sh QXFONT WORKDIR [ROUNDS] [SIZE] [SHAPES]"
qxfont=${1:?$usage}
work=${2:?$usage}
rounds=${3:-25}
size=${4:-31}
shapes=${5:-sample widths}
bin=$(cd "$(dirname "$qxfont")" && pwd)
replay="$bin/qxfont-ioreplay"
runstat="$bin/qxfont-runstat"
for tool in "$replay" "$runstat"; do
    [ -x "$tool" ] || { echo "io-floor.sh: $tool is missing (build the bench targets)" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "io-floor.sh: strace is needed to record the calls" >&2; exit 1; }

mkdir -p "$work"
root="$(cd "$work" && pwd)/floor"
trap 'rm -rf "$root"' EXIT

# Runs a command once; prints its wall time and its CPU time (user + system) in microseconds. A failed run stops the measurement; generate's
# status 3 (the pair written, but over the target's memory, as a 1 GiB job always is) is a done run.
run() {
    local wall cpu rss rc
    read -r wall cpu rss rc < <("$runstat" "$@")
    if [ "$rc" -ne 0 ] && ! [[ "$1" == "$qxfont" && "$rc" -eq 3 ]]; then
        echo "io-floor.sh: '$*' failed with status $rc" >&2
        exit 1
    fi
    echo "$wall $cpu"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# The lower and upper quartiles of a column of numbers, "Q1-Q3" (the nearest ranks).
quartiles() {
    sort -g | awk '{v[NR] = $1} END {q1 = int((NR + 3) / 4); q3 = int((3 * NR + 3) / 4); printf "%.2f-%.2f", v[q1], v[q3]}'
}

echo "== The I/O floor, $size MiB jobs, $rounds interleaved rounds, sync before every command, default options"
for shape in $shapes; do
    dir="$root/$shape"
    rm -rf "$dir"
    "$qxfont" sample "$dir" --size "$size" --shape "$shape" >/dev/null
    fnt="$dir/demo.fnt"

    # One run's calls on the font data file and on the temporary file that becomes demo_t.fnt, with the
    # files' names beside their descriptors (-y).
    # Each thread's calls go to a file of its own (trace.PID); the replay makes them all on one, the main
    # thread's first.
    strace -ff -y -e trace=pread64,write,copy_file_range -o "$dir/trace" \
        "$qxfont" generate "$dir/demo.qx" --no-sync >/dev/null || [ $? -eq 3 ]
    for t in "$dir"/trace.*; do echo "${t##*.} $t"; done | sort -n | while read -r _ t; do cat "$t"; done >"$dir/trace"
    # The run's temporaries are hidden files named .qx-KEY-RUN.new; the font data's takes the most writes.
    temp=$(grep -oE "^write\\([0-9]+<$dir/\\.qx-[0-9a-f]+-[0-9a-f]+\\.new>" "$dir/trace" | sort | uniq -c |
        sort -rn | head -n 1 | grep -oE "<[^>]*>" | tr -d '<>' || true)
    [ -n "$temp" ] || { echo "io-floor.sh: no temporary output found in the trace" >&2; exit 1; }
    sed -nE \
        -e "s|^pread64\([0-9]+<$fnt>, .*, ([0-9]+), ([0-9]+)\) = [0-9]+\$|R \1 \2|p" \
        -e "s|^write\([0-9]+<${temp//./\\.}>, .*, ([0-9]+)\) = [0-9]+\$|W \1|p" \
        -e "s|^copy_file_range\([0-9]+<$fnt>, \[([0-9]+)\], [0-9]+<[^>]*>, [^,]+, ([0-9]+), 0\) = [0-9]+\$|C \1 \2|p" \
        "$dir/trace" >"$dir/calls"
    reads=$(grep -c '^R' "$dir/calls" || true)
    writes=$(grep -c '^W' "$dir/calls" || true)
    copies=$(grep -c '^C' "$dir/calls" || true)
    [ "$writes" -gt 0 ] || { echo "io-floor.sh: no write to the output found in the trace" >&2; exit 1; }

    rows=()
    for ((r = 1; r <= rounds; r++)); do
        rm -f "$dir/demo_t.fnt" "$dir/demo_t.qx" "$dir/replay.fnt" "$dir/copy.fnt"
        # The order alternates, so that neither the replay nor generate always runs right after the other.
        if ((r % 2)); then
            sync; a=$(run "$replay" "$dir/calls" "$fnt" "$dir/replay.fnt")
            sync; g=$(run "$qxfont" generate "$dir/demo.qx" --no-sync)
        else
            sync; g=$(run "$qxfont" generate "$dir/demo.qx" --no-sync)
            sync; a=$(run "$replay" "$dir/calls" "$fnt" "$dir/replay.fnt")
        fi
        sync; c=$(run cp "$fnt" "$dir/copy.fnt")
        rows+=("$a $g $c")
    done
    # Wall times a, g, c; CPU times ca, cg, cc (what a busy machine's other work changes least).
    values() { printf '%s\n' "${rows[@]}" | awk '{a = $1; ca = $2; g = $3; cg = $4; c = $5; cc = $6; print '"$1"'}'; }
    col() { values "$1" | median; }

    echo "-- $shape shape: $reads reads, $writes writes, $copies in-kernel copies replayed"
    printf "generate --no-sync vs the replay:  median %.2fx (quartiles %s)\n" "$(col 'g / a')" \
        "$(values 'g / a' | quartiles)"
    printf "  in CPU time (user + system):     median %.2fx (quartiles %s); %.1f against %.1f ms\n" \
        "$(col 'cg / ca')" "$(values 'cg / ca' | quartiles)" "$(col 'cg / 1000')" "$(col 'ca / 1000')"
    printf "replay of the calls vs cp:  median %.2fx\n" "$(col 'a / c')"
    printf "generate --no-sync vs cp:   median %.2fx\n" "$(col 'g / c')"
    printf "medians: replay %.1f ms, generate %.1f ms, cp %.1f ms; generate adds %.1f ms to the replay\n" \
        "$(col 'a / 1000')" "$(col 'g / 1000')" "$(col 'c / 1000')" "$(col '(g - a) / 1000')"
    rm -rf "$dir"
done
