#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy's checks) on every C++ source of the core, the job file, the command line
# and the window, as the build folder's compile_commands.json compiles them (the debug preset writes it).
#   scripts/tidy.sh BUILD_DIR [JOBS]
set -euo pipefail
build=${1:?usage: scripts/tidy.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
cd "$(dirname "$0")/.."
[ -f "$build/compile_commands.json" ] || { echo "tidy.sh: $build/compile_commands.json is missing: configure with the debug preset" >&2; exit 1; }
# The window's sources include the files moc makes from them: make those first (seconds, nothing else is built).
if grep -q '"file": "'"$PWD"'/ui/' "$build/compile_commands.json"; then
  cmake --build "$build" --target qxui_autogen >/dev/null
fi
mapfile -t files < <(git ls-files 'formats/*.cpp' 'editor/*.cpp' 'generate/*.cpp' 'sample/*.cpp' 'job/*.cpp' 'cli/*.cpp' 'ui/*.cpp')
# Only the sources this configuration compiles (the file system has one half per platform).
compiled=()
for f in "${files[@]}"; do
  grep -q "\"file\": \"$PWD/$f\"" "$build/compile_commands.json" && compiled+=("$f")
done
printf '%s\n' "${compiled[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>/dev/null
echo "clang-tidy: ${#compiled[@]} sources pass."
