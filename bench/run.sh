#!/usr/bin/env bash
# Runs the benchmarks of a build folder and prints the figures: the row conversion's speed in input
# words per second, the in-memory Generate pass, the whole-process ratio to cp and the peak memory.
#
# Usage: bench/run.sh [BUILD]   (default: build; needs bin/qxfont and bin/qxfont-bench in it)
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

# The slowest width's median, from the JSON report.
slowest=$(awk '
    /"name":/ { name = $0; sub(/.*"name": "/, "", name); sub(/".*/, "", name) }
    /"items_per_second":/ {
        v = $0; sub(/.*: /, "", v); sub(/,.*/, "", v)
        if (name ~ /^ConvertRows.*_median$/ && (min == "" || v + 0 < min + 0)) { min = v; which = name }
    }
    END { if (min != "") printf "%.0f %s\n", min / 1e6, which }' "$json")
echo
if [ -n "$slowest" ]; then
    read -r mwords which <<<"$slowest"
    verdict=$([ "$mwords" -ge 200 ] && echo "meets the 200 M target" || echo "BELOW the 200 M target")
    echo "row conversion: at least $mwords M input words/s on one core (slowest: ${which%_median}; $verdict)"
fi
echo
"$here/compare.sh" "$build/bin/qxfont" "$build/bench-work" 11
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
