#!/usr/bin/env bash
# Whole-process comparison: `qxfont generate` on a 31 MiB sample job against `cp` of its font data file,
# median of several runs each, once with the default options and once with every group of every big font
# kept (the most output); then the peak memory of generate on a 31 MiB and a 150 MiB job.
#
# Usage: bench/compare.sh QXFONT WORKDIR [RUNS]
#   QXFONT   the qxfont binary; qxfont-runstat must be beside it
#   WORKDIR  a scratch folder for the sample jobs (created; the jobs are removed at the end)
#   RUNS     timed runs of each command (default 7)
set -euo pipefail

usage="usage: compare.sh QXFONT WORKDIR [RUNS]"
qxfont=${1:?$usage}
work=${2:?$usage}
runs=${3:-7}
runstat="$(dirname "$qxfont")/qxfont-runstat"
[ -x "$runstat" ] || { echo "compare.sh: $runstat is missing (build the qxfont-runstat target)" >&2; exit 1; }

mkdir -p "$work"
trap 'rm -rf "$work/s31" "$work/s150"' EXIT

# Runs a command once; prints "wall_us cpu_us maxrss_kib". Exit 3 (written but over capacity) counts as done.
run() {
    local wall cpu rss rc
    read -r wall cpu rss rc < <("$runstat" "$@")
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then
        echo "compare.sh: '$*' failed with status $rc" >&2
        exit 1
    fi
    echo "$wall $cpu $rss"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ms() { awk '{printf "%.1f ", $1 / 1000}'; }

# compare LABEL GENERATE-ARGS...: timed runs of generate and of cp on the 31 MiB job, taking turns.
compare() {
    local label=$1
    shift
    local fnt="$work/s31/demo.fnt" copy="$work/s31/copy.fnt"
    local outs=("$work/s31/demo_t.fnt" "$work/s31/demo_t.qx")
    local gen_wall=() gen_cpu=() cp_wall=() cp_cpu=() g c
    # One untimed run of each, so both start with the input in the page cache.
    run "$qxfont" generate "$@" >/dev/null
    run cp "$fnt" "$copy" >/dev/null
    for ((r = 1; r <= runs; r++)); do
        rm -f "${outs[@]}" "$copy"
        sync
        # Take turns at going first, so neither always runs behind the other's write-back.
        if ((r % 2)); then
            g=$(run "$qxfont" generate "$@")
            c=$(run cp "$fnt" "$copy")
        else
            c=$(run cp "$fnt" "$copy")
            g=$(run "$qxfont" generate "$@")
        fi
        gen_wall+=("${g%% *}"); g=${g#* }; gen_cpu+=("${g%% *}")
        cp_wall+=("${c%% *}"); c=${c#* }; cp_cpu+=("${c%% *}")
    done
    local gw gc cw cc
    gw=$(printf '%s\n' "${gen_wall[@]}" | median)
    gc=$(printf '%s\n' "${gen_cpu[@]}" | median)
    cw=$(printf '%s\n' "${cp_wall[@]}" | median)
    cc=$(printf '%s\n' "${cp_cpu[@]}" | median)
    echo "-- $label: $(stat -c %s "${outs[0]}") bytes of font data out"
    echo "   generate wall (ms): $(printf '%s\n' "${gen_wall[@]}" | ms)"
    echo "   cp wall (ms):       $(printf '%s\n' "${cp_wall[@]}" | ms)"
    awk -v gw="$gw" -v cw="$cw" -v gc="$gc" -v cc="$cc" 'BEGIN {
        r = gw / cw
        printf "   median wall: generate %.1f ms, cp %.1f ms: ratio %.2f (%s)\n", gw / 1000, cw / 1000, r,
            (r <= 1.5) ? "within the 1.5x target" : "OVER the 1.5x target"
        printf "   median CPU (user + system): generate %.1f ms, cp %.1f ms: ratio %.2f\n", gc / 1000, cc / 1000, gc / cc
    }'
}

echo "== Whole process: qxfont generate vs cp on a 31 MiB job ($runs runs each, medians)"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$qxfont" sample "$work/s31" --size 31 >/dev/null
echo "input: $(stat -c %s "$work/s31/demo.fnt") bytes of font data"
compare "default options (digits and upper case kept in big fonts)" "$work/s31/demo.qx"
keep=()
for font in $("$qxfont" info "$work/s31/demo.qx" | awk '$1 ~ /^[0-9]+$/ && $5 == "yes" {print $1}'); do
    keep+=(--keep "$font=all")
done
compare "every group of every big font kept" "$work/s31/demo.qx" "${keep[@]}"

echo
echo "== Peak memory (max RSS) of qxfont generate"
rm -f "$work/s31/demo_t.fnt" "$work/s31/demo_t.qx" "$work/s31/copy.fnt"
peak31=$(run "$qxfont" generate "$work/s31/demo.qx" | cut -d' ' -f3)
"$qxfont" sample "$work/s150" --size 150 >/dev/null
peak150=$(run "$qxfont" generate "$work/s150/demo.qx" | cut -d' ' -f3)
echo "31 MiB job:  ${peak31} KiB ($(stat -c %s "$work/s31/demo.fnt") bytes in)"
echo "150 MiB job: ${peak150} KiB ($(stat -c %s "$work/s150/demo.fnt") bytes in)"
# Allow 1 MiB of noise between runs; a program that held the file would differ by about 100 MiB.
awk -v a="$peak31" -v b="$peak150" 'BEGIN {
    d = b - a
    printf "difference %+d KiB: %s\n", d, (d <= 1024) ? "does not grow with the file size" : "GROWS with the file size"
}'
