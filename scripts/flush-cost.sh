#!/usr/bin/env bash
# The cost of flushing the outputs: `qxfont generate` against `qxfont generate --no-sync` on the 31 MiB
# sample, in interleaved rounds (the order alternates), each after `sync`. Prints the median time of
# each and the median of the per-round differences and ratios.
# Usage: scripts/flush-cost.sh QXFONT [ROUNDS] [DIR]
set -euo pipefail

qxfont=$(realpath "$1")
rounds=${2:-15}
dir=${3:-$(mktemp -d)}
"$qxfont" sample "$dir" --size 31 >/dev/null
"$qxfont" generate "$dir/demo.qx" >/dev/null # outputs in place: each run replaces a pair

# Milliseconds one run takes.
run_ms() {
  local start end
  sync
  start=$(date +%s%N)
  "$qxfont" generate "$dir/demo.qx" "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

synced=() unsynced=() diffs=() ratios=()
for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then
    s=$(run_ms) && u=$(run_ms --no-sync)
  else
    u=$(run_ms --no-sync) && s=$(run_ms)
  fi
  synced+=("$s") unsynced+=("$u") diffs+=($((s - u)))
  ratios+=("$(awk -v s="$s" -v u="$u" 'BEGIN { printf "%.2f", (u > 0 ? s / u : 0) }')")
done

echo "rounds: $rounds, job: $dir/demo.qx (31 MiB sample)"
echo "generate:           median $(printf '%s\n' "${synced[@]}" | median) ms"
echo "generate --no-sync: median $(printf '%s\n' "${unsynced[@]}" | median) ms"
echo "flushing costs:     median $(printf '%s\n' "${diffs[@]}" | median) ms a run, ratio $(printf '%s\n' "${ratios[@]}" | median)x"
