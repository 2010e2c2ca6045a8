#!/usr/bin/env bash
# Whole-process comparison of `qxfont generate` with copying the job's font data file, on two 31 MiB job
# shapes: the sample (`qxfont sample DIR --size 31`) and the widths shape (`--shape widths`: ten used fonts
# of row widths 1 to 40 words, three big, six unused, small bitmaps). Each comparison runs in interleaved
# rounds, `sync` before every command, the order alternating; it reports the median of the per-round
# ratios and their spread (quartiles, least and most).
#   - `generate --no-sync` against `cp`, default options and every group of every used big font kept;
#   - `generate` (flushing to disk, the default) against `dd bs=4M conv=fsync`, default options;
#   - the cost of starting the process: `qxfont --version` (or --help) and `true`;
#   - peak memory (max RSS) of generate on a 31 MiB and a 150 MiB job, and of the process alone.
# A qxfont without --no-sync is timed as it is, and the flushing comparison is left out.
#
# Usage: bench/compare.sh QXFONT WORKDIR [ROUNDS]
#   QXFONT   the qxfont binary; qxfont-runstat must be beside it
#   WORKDIR  a scratch folder for the sample jobs (created; the jobs are removed at the end)
#   ROUNDS   interleaved rounds of each comparison (default 25)
set -euo pipefail

usage="usage: compare.sh QXFONT WORKDIR [ROUNDS]"
qxfont=${1:?$usage}
work=${2:?$usage}
rounds=${3:-25}
runstat="$(dirname "$qxfont")/qxfont-runstat"
[ -x "$runstat" ] || { echo "compare.sh: $runstat is missing (build the qxfont-runstat target)" >&2; exit 1; }

mkdir -p "$work"
trap 'rm -rf "$work/sample" "$work/widths" "$work/s150"' EXIT

nosync=()
if "$qxfont" generate --help 2>/dev/null | grep -q -- '--no-sync'; then
    nosync=(--no-sync)
fi
# The cheapest whole run of the program: --version where it has one.
quick=(--version)
"$qxfont" --version >/dev/null 2>&1 || quick=(--help)
gen="generate${nosync[*]:+ ${nosync[*]}}"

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

# Reads numbers, one a line; prints "median p25 p75 min max".
spread() {
    sort -g | awk '{v[NR] = $1}
        function q(p,   i, f) { i = 1 + (NR - 1) * p; f = int(i); return (f >= NR) ? v[NR] : v[f] + (i - f) * (v[f + 1] - v[f]) }
        END { printf "%.3f %.3f %.3f %.3f %.3f\n", q(0.5), q(0.25), q(0.75), v[1], v[NR] }'
}

# compare LABEL DIR BASE GENERATE-ARGS...: interleaved rounds of generate and of BASE (cp or dd) on the
# job in DIR; prints the median per-round wall-time ratio and its spread.
compare() {
    local label=$1 dir=$2 base=$3
    shift 3
    local fnt="$dir/demo.fnt" copy="$dir/copy.fnt"
    local outs=("$dir/demo_t.fnt" "$dir/demo_t.qx")
    local basecmd
    if [ "$base" = dd ]; then
        basecmd=(dd "if=$fnt" "of=$copy" bs=4M conv=fsync status=none)
    else
        basecmd=(cp "$fnt" "$copy")
    fi
    local gencmd=("$qxfont" generate "$dir/demo.qx" "$@")
    local ratios=() gws=() bws=() g b r
    # One untimed run of each, so both start with the input in the page cache.
    run "${gencmd[@]}" >/dev/null
    run "${basecmd[@]}" >/dev/null
    for ((r = 1; r <= rounds; r++)); do
        rm -f "${outs[@]}" "$copy"
        # Take turns at going first.
        if ((r % 2)); then
            sync; g=$(run "${gencmd[@]}")
            sync; b=$(run "${basecmd[@]}")
        else
            sync; b=$(run "${basecmd[@]}")
            sync; g=$(run "${gencmd[@]}")
        fi
        gws+=("${g%% *}")
        bws+=("${b%% *}")
        ratios+=("$(awk -v g="${g%% *}" -v b="${b%% *}" 'BEGIN {printf "%.4f", g / b}')")
    done
    local rs gw bw
    rs=$(printf '%s\n' "${ratios[@]}" | spread)
    gw=$(printf '%s\n' "${gws[@]}" | spread | cut -d' ' -f1)
    bw=$(printf '%s\n' "${bws[@]}" | spread | cut -d' ' -f1)
    awk -v label="$label" -v base="$base" -v rs="$rs" -v gw="$gw" -v bw="$bw" -v out="$(stat -c %s "${outs[0]}")" 'BEGIN {
        split(rs, s, " ")
        printf "%-58s median %.2fx  (quartiles %.2f-%.2f, range %.2f-%.2f)  generate %.1f ms, %s %.1f ms, %d bytes out\n",
            label, s[1], s[2], s[3], s[4], s[5], gw / 1000, base, bw / 1000, out
    }'
}

# Every group of every used big font of the job in DIR kept.
keep_all() {
    local font
    for font in $("$qxfont" info "$1/demo.qx" | awk '$1 ~ /^[0-9]+$/ && $3 == "yes" && $5 == "yes" {print $1}'); do
        printf '%s\n' --keep "$font=all"
    done
}

echo "== Whole process, $rounds interleaved rounds each, sync before every command; median of per-round wall-time ratios"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(df -T "$work" | awk 'NR == 2 {print $2}') file system; load average $(cut -d' ' -f1-3 /proc/loadavg)"
if [ ${#nosync[@]} -eq 0 ]; then
    echo "note: this qxfont has no --no-sync; it is timed as it is, and the flushing comparison is left out"
fi
"$qxfont" sample "$work/sample" --size 31 >/dev/null
"$qxfont" sample "$work/widths" --size 31 --shape widths >/dev/null
for shape in sample widths; do
    dir="$work/$shape"
    echo "-- $shape shape: $(stat -c %s "$dir/demo.fnt") bytes of font data"
    mapfile -t keep < <(keep_all "$dir")
    compare "$gen vs cp, default options" "$dir" cp "${nosync[@]}"
    compare "$gen vs cp, every group of the big fonts kept" "$dir" cp "${nosync[@]}" "${keep[@]}"
    if [ ${#nosync[@]} -ne 0 ]; then
        compare "generate (flushing) vs dd bs=4M conv=fsync, default options" "$dir" dd
    fi
done

echo
echo "== Starting a process: median wall time of $rounds runs"
starts=() trues=()
for ((r = 1; r <= rounds; r++)); do
    s=$(run "$qxfont" "${quick[@]}"); starts+=("${s%% *}")
    s=$(run true); trues+=("${s%% *}")
done
echo "qxfont ${quick[*]}: $(printf '%s\n' "${starts[@]}" | spread | awk '{printf "%.2f ms (quartiles %.2f-%.2f)", $1 / 1000, $2 / 1000, $3 / 1000}')"
echo "true:             $(printf '%s\n' "${trues[@]}" | spread | awk '{printf "%.2f ms (quartiles %.2f-%.2f)", $1 / 1000, $2 / 1000, $3 / 1000}')"

echo
echo "== Peak memory (max RSS)"
rm -f "$work/sample/demo_t.fnt" "$work/sample/demo_t.qx"
peak31=$(run "$qxfont" generate "$work/sample/demo.qx" "${nosync[@]}" | cut -d' ' -f3)
rm -rf "$work/widths"
"$qxfont" sample "$work/s150" --size 150 >/dev/null
peak150=$(run "$qxfont" generate "$work/s150/demo.qx" "${nosync[@]}" | cut -d' ' -f3)
base=$(run "$qxfont" "${quick[@]}" | cut -d' ' -f3)
echo "qxfont generate, 31 MiB job:  ${peak31} KiB ($(stat -c %s "$work/sample/demo.fnt") bytes in)"
echo "qxfont generate, 150 MiB job: ${peak150} KiB ($(stat -c %s "$work/s150/demo.fnt") bytes in)"
echo "qxfont ${quick[*]} (the process alone): ${base} KiB"
awk -v a="$peak31" -v b="$peak150" 'BEGIN {
    m = (a > b) ? a : b
    printf "largest %d KiB: %s; the two differ by %+d KiB\n", m, (m <= 4096) ? "within 4 MiB" : "OVER 4 MiB", b - a
}'
