#!/usr/bin/env bash
# Where users wait, as ratios measured side by side: each case runs its two commands in interleaved
# rounds, `sync` before every command, the order alternating, and prints the median of the per-round
# wall-time ratios with their quartiles (and the CPU-time ratio, which a busy machine's other work changes
# less), the two medians, and the largest peak memory of the first command.
#   - `generate --check` of a current pair against its floor: the reads it makes (recorded with strace),
#     replayed by a program that does nothing else (qxfont-ioreplay --reads); and against a fresh
#     `generate --no-sync` of the same job;
#   - a run over existing outputs against a fresh run (into an empty folder), with --no-sync and with
#     flushing;
#   - 48 jobs of 1 MiB, and 48 of 31 MiB, with `-j 15` against `-j 1` (--no-sync, -q);
#   - a tick of the window with the Characters view open against one with it closed, where the window's
#     bench program (qxfont-window-bench) is built beside qxfont.
# The 31 MiB cases run on the sample and the widths shape (`qxfont sample --shape`), default options.
#
# Usage: bench/waits.sh QXFONT WORKDIR [ROUNDS] [SIZE]
#   QXFONT   the qxfont binary; qxfont-runstat and qxfont-ioreplay must be beside it
#   WORKDIR  a scratch folder (the jobs are made in WORKDIR/waits and removed at the end)
#   ROUNDS   interleaved rounds of each comparison (default 15)
#   SIZE     the font data's size in MiB for the --check and re-run cases (default 31; 1024 for the 1 GiB
#            job, which needs about 4 GiB free in WORKDIR); the batches are always of 1 and 31 MiB
# CASES=check,rerun,batch,ticks (the default: all) picks some.
set -euo pipefail

usage="usage: waits.sh QXFONT WORKDIR [ROUNDS] [SIZE]"
qxfont=$(realpath "${1:?$usage}")
work=${2:?$usage}
rounds=${3:-15}
size=${4:-31}
cases=${CASES:-check,rerun,batch,ticks}
bin=$(dirname "$qxfont")
runstat="$bin/qxfont-runstat"
replay="$bin/qxfont-ioreplay"
for tool in "$runstat" "$replay"; do
    [ -x "$tool" ] || { echo "waits.sh: $tool is missing (build the bench targets)" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "waits.sh: strace is needed to record the reads of --check" >&2; exit 1; }

mkdir -p "$work"
root="$(cd "$work" && pwd)/waits"
rm -rf "$root"
mkdir -p "$root"
trap 'rm -rf "$root"' EXIT

# Runs a command once; prints "wall_us cpu_us maxrss_kib". Status 3 (written but over capacity, as a 1 GiB
# job always is) counts as done.
run() {
    local wall cpu rss rc
    read -r wall cpu rss rc < <("$runstat" "$@")
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then
        echo "waits.sh: '$*' failed with status $rc" >&2
        exit 1
    fi
    echo "$wall $cpu $rss"
}
quartiles() {
    sort -g | awk '{v[NR] = $1} END {q1 = int((NR + 3) / 4); q3 = int((3 * NR + 3) / 4); m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.2fx (quartiles %.2f-%.2f)", m, v[q1], v[q3]}'
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# compare LABEL BEFORE_A BEFORE_B -- A... -- B...: interleaved rounds of A and B; BEFORE_A and BEFORE_B are
# shell commands run (untimed) before each run of A and of B.
compare() {
    local label=$1 beforeA=$2 beforeB=$3
    shift 3
    [ "$1" = -- ] && shift
    local a=() b=()
    while [ "$1" != -- ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    local rows=() x y r
    eval "$beforeA"; run "${a[@]}" >/dev/null
    eval "$beforeB"; run "${b[@]}" >/dev/null
    for ((r = 1; r <= rounds; r++)); do
        if ((r % 2)); then
            eval "$beforeA"; sync; x=$(run "${a[@]}")
            eval "$beforeB"; sync; y=$(run "${b[@]}")
        else
            eval "$beforeB"; sync; y=$(run "${b[@]}")
            eval "$beforeA"; sync; x=$(run "${a[@]}")
        fi
        rows+=("$x $y")
    done
    values() { printf '%s\n' "${rows[@]}" | awk '{wa = $1; ca = $2; ra = $3; wb = $4; cb = $5; print '"$1"'}'; }
    printf "%-62s %s; CPU %s\n" "$label:" "$(values 'wa / wb' | quartiles)" "$(values 'ca / cb' | quartiles)"
    printf "%-62s %.1f ms against %.1f ms; peak %d KiB\n" "" "$(values 'wa / 1000' | median)" \
        "$(values 'wb / 1000' | median)" "$(values 'ra' | sort -g | tail -n 1)"
}

echo "== Where users wait: $rounds interleaved rounds each, sync before every command; median per-round ratios"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(df -T "$root" | awk 'NR == 2 {print $2}') file system; load average $(cut -d' ' -f1-3 /proc/loadavg)"

shapes=(sample widths)
[ "$size" -eq 31 ] || shapes=(sample)
for shape in "${shapes[@]}"; do
    [[ ",$cases," == *,check,* || ",$cases," == *,rerun,* ]] || continue
    dir="$root/$shape"
    "$qxfont" sample "$dir" --size "$size" --shape "$shape" >/dev/null
    mkdir -p "$dir/fresh"
    echo "-- $shape shape, $size MiB: $(stat -c %s "$dir/demo.fnt") bytes of font data"
    gen=("$qxfont" generate "$dir/demo.qx" -q)
    fresh="rm -rf '$dir/fresh'; mkdir '$dir/fresh'"
    if [[ ",$cases," == *,check,* ]]; then
        run "${gen[@]}" --no-sync >/dev/null
        # The reads of one check, as FILE BYTES OFFSET, replayed alone.
        strace -f -y -e trace=pread64 -o "$dir/trace" "${gen[@]}" --check >/dev/null || [ $? -eq 3 ]
        sed -nE 's|^([0-9]+ +)?pread64\([0-9]+<([^>]*)>, .*, ([0-9]+), ([0-9]+)\) = [0-9]+$|R \3 \4 \2|p' \
            "$dir/trace" >"$dir/reads"
        echo "--check reads: $(wc -l <"$dir/reads") calls, $(awk '{n += $2} END {printf "%.1f MiB", n / 1048576}' "$dir/reads")"
        compare "generate --check vs its reads replayed" : : -- "${gen[@]}" --check -- "$replay" --reads "$dir/reads"
        compare "generate --check vs a fresh generate --no-sync" : "$fresh" -- "${gen[@]}" --check -- \
            "${gen[@]}" --no-sync -o "$dir/fresh"
    fi
    if [[ ",$cases," == *,rerun,* ]]; then
        run "${gen[@]}" --no-sync >/dev/null
        compare "generate --no-sync over existing outputs vs a fresh one" : "$fresh" -- "${gen[@]}" --no-sync -- \
            "${gen[@]}" --no-sync -o "$dir/fresh"
        compare "generate (flushing) over existing outputs vs a fresh one" : "$fresh" -- "${gen[@]}" -- \
            "${gen[@]}" -o "$dir/fresh"
    fi
    rm -rf "$dir"
done

if [[ ",$cases," == *,batch,* ]]; then
    for mib in 1 31; do
        jobs=()
        for ((k = 1; k <= 48; k++)); do
            shape=sample
            ((k % 2)) || shape=widths
            "$qxfont" sample "$root/b$mib/$k" --size "$mib" --shape "$shape" >/dev/null
            jobs+=("$root/b$mib/$k/demo.qx")
        done
        echo "-- 48 jobs of $mib MiB (sample and widths shapes in turn)"
        compare "generate -j 15 vs -j 1" : : -- "$qxfont" generate -q --no-sync -j 15 "${jobs[@]}" -- \
            "$qxfont" generate -q --no-sync -j 1 "${jobs[@]}"
        rm -rf "$root/b$mib"
    done
fi

if [[ ",$cases," == *,ticks,* ]]; then
    if [ -x "$bin/qxfont-window-bench" ]; then
        echo "-- a tick of the window (a box clicked), the Characters view closed and open"
        "$qxfont" sample "$root/tick" --size 31 >/dev/null
        QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bin/qxfont-window-bench" --ticks "$root/tick/demo.qx" \
            "$rounds" 2>/dev/null | tail -n 1
    else
        echo "-- the window's tick: $bin/qxfont-window-bench is not built (QX_BUILD_BENCH with the window)"
    fi
fi
