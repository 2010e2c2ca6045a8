#!/usr/bin/env bash
# Runs the benchmarks of a build folder and prints the figures: the row conversion's speed in input
# words per second, the in-memory Generate pass, the whole-process ratio to cp and the peak memory, and
# the floor under generate: its own file calls replayed alone, against cp; and where users wait
# (bench/waits.sh).
#
# Usage: bench/run.sh [BUILD]   (default: build; needs bin/qxfont, bin/qxfont-bench, bin/qxfont-runstat and
#                               bin/qxfont-ioreplay in it)
#        ROUNDS=N bench/run.sh   interleaved rounds of the whole-process comparison (default 25)
set -euo pipefail

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bin/qxfont-bench"
json="$build/bench-results.json"

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== Row conversion and Generate pass on memory streams (median of 5 repetitions)"
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json

# The medians of rows of 20 and 40 words on 4 MiB of input, from the JSON report, against the 2 G input
# words/s target.
awk '
    /"name":/ { name = $0; sub(/.*"name": "/, "", name); sub(/".*/, "", name) }
    /"items_per_second":/ {
        v = $0; sub(/.*: /, "", v); sub(/,.*/, "", v)
        if (name ~ /^ConvertRows\/W:(20|40)\/col:0\/skip:0\/KiB:4096_median$/) {
            w = name; sub(/_median$/, "", w)
            printf "%s: %.2f G input words/s (%s the 2 G target)\n", w, v / 1e9, (v + 0 >= 2e9) ? "meets" : "BELOW"
        }
    }' "$json"
echo
"$here/compare.sh" "$build/bin/qxfont" "$build/bench-work" "${ROUNDS:-25}"
echo
"$here/io-floor.sh" "$build/bin/qxfont" "$build/bench-work" "${ROUNDS:-25}"
echo
"$here/waits.sh" "$build/bin/qxfont" "$build/bench-work" "${ROUNDS:-25}"
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
