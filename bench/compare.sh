#!/usr/bin/env bash
# Whole-process comparison: `qxfont generate` on a 31 MiB sample job against `cp` of its font data file,
# median of several runs each, and the peak memory of generate on a 31 MiB and a 150 MiB job.
#
# Usage: bench/compare.sh QXFONT WORKDIR [RUNS]
#   QXFONT   the qxfont binary
#   WORKDIR  a scratch folder for the sample jobs (created; its jobs are removed at the end)
#   RUNS     timed runs of each command (default 7)
set -euo pipefail

qxfont=${1:?usage: compare.sh QXFONT WORKDIR [RUNS]}
work=${2:?usage: compare.sh QXFONT WORKDIR [RUNS]}
runs=${3:-7}
timecmd=/usr/bin/time
[ -x "$timecmd" ] || { echo "compare.sh: $timecmd is missing (apt-get install time)" >&2; exit 1; }

mkdir -p "$work"
trap 'rm -rf "$work/s31" "$work/s150"' EXIT

# Microseconds since the epoch, without forking.
now_us() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }

# Runs "$@" with stdout discarded and prints its wall time in microseconds. Exit 3 (written but over
# capacity) counts as done.
time_us() {
    local t0 t1 rc=0
    t0=$(now_us)
    "$@" >/dev/null || rc=$?
    t1=$(now_us)
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then
        echo "compare.sh: '$*' failed with status $rc" >&2
        exit 1
    fi
    echo $((t1 - t0))
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Peak resident memory of a command, in KiB.
peak_kib() {
    local out rc=0
    out=$("$timecmd" -f '%M' "$@" 2>&1 >/dev/null) || rc=$?
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then
        echo "compare.sh: '$*' failed with status $rc: $out" >&2
        exit 1
    fi
    echo "$out" | tail -n 1
}

echo "== Whole process: qxfont generate vs cp (31 MiB job, $runs runs each, median)"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); load average $(cut -d' ' -f1-3 /proc/loadavg)"

"$qxfont" sample "$work/s31" --size 31 >/dev/null
fnt31="$work/s31/demo.fnt"
qx31="$work/s31/demo.qx"
out31=("$work/s31/demo_t.fnt" "$work/s31/demo_t.qx")
copy31="$work/s31/copy.fnt"
echo "input: $(stat -c %s "$fnt31") bytes of font data"

# One untimed run of each, so both start with the input in the page cache.
"$qxfont" generate "$qx31" >/dev/null || [ $? -eq 3 ]
cp "$fnt31" "$copy31"

gen=()
cpy=()
for ((r = 1; r <= runs; r++)); do
    rm -f "${out31[@]}" "$copy31"
    sync
    # Alternate which goes first, so neither always runs behind the other's write-back.
    if ((r % 2)); then
        gen+=("$(time_us "$qxfont" generate "$qx31")")
        cpy+=("$(time_us cp "$fnt31" "$copy31")")
    else
        cpy+=("$(time_us cp "$fnt31" "$copy31")")
        gen+=("$(time_us "$qxfont" generate "$qx31")")
    fi
done
echo "output: $(stat -c %s "${out31[0]}") bytes of font data"
gen_med=$(median "${gen[@]}")
cpy_med=$(median "${cpy[@]}")
echo "generate runs (ms): $(printf '%s\n' "${gen[@]}" | awk '{printf "%.1f ", $1 / 1000}')"
echo "cp runs (ms):       $(printf '%s\n' "${cpy[@]}" | awk '{printf "%.1f ", $1 / 1000}')"
ratio=$(awk -v g="$gen_med" -v c="$cpy_med" 'BEGIN {printf "%.2f", g / c}')
verdict=$(awk -v r="$ratio" 'BEGIN {print (r <= 1.5) ? "within the 1.5x target" : "OVER the 1.5x target"}')
printf 'generate median %.1f ms, cp median %.1f ms: ratio %s (%s)\n' \
    "$(awk -v v="$gen_med" 'BEGIN {print v / 1000}')" "$(awk -v v="$cpy_med" 'BEGIN {print v / 1000}')" "$ratio" "$verdict"
# The fastest runs are the least disturbed by other work on the machine.
gen_min=$(printf '%s\n' "${gen[@]}" | sort -n | head -n 1)
cpy_min=$(printf '%s\n' "${cpy[@]}" | sort -n | head -n 1)
awk -v g="$gen_min" -v c="$cpy_min" 'BEGIN {printf "fastest runs: generate %.1f ms, cp %.1f ms: ratio %.2f\n", g / 1000, c / 1000, g / c}'

echo
echo "== Peak memory (max RSS) of qxfont generate"
rm -f "${out31[@]}" "$copy31"
peak31=$(peak_kib "$qxfont" generate "$qx31")
"$qxfont" sample "$work/s150" --size 150 >/dev/null
peak150=$(peak_kib "$qxfont" generate "$work/s150/demo.qx")
echo "31 MiB job:  ${peak31} KiB ($(stat -c %s "$fnt31") bytes in)"
echo "150 MiB job: ${peak150} KiB ($(stat -c %s "$work/s150/demo.fnt") bytes in)"
# Allow 1 MiB of noise between runs; a program that holds the file would differ by about 100 MiB.
awk -v a="$peak31" -v b="$peak150" 'BEGIN {
    d = b - a
    printf "difference %+d KiB: %s\n", d, (d <= 1024) ? "does not grow with the file size" : "GROWS with the file size"
}'
