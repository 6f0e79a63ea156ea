#!/usr/bin/env bash
# Runs every example program of a build (each checks its own answer and
# exits with status 1 when it is wrong) and the variants of sparse_solve
# that the README offers, and ends with the line
#   examples: N passed, N failed
# Fails when an example fails.  Used by scripts/examples.sh (the main job)
# and by the test command.
#
#   scripts/run_examples.sh [BUILD_DIR]     (default build)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${1:-build}
passed=0
failed=()
run() {
  echo "== $(basename "$1")${2:+ ${*:2}}"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed+=("$(basename "$1")${2:+ ${*:2}}")
  fi
}
found=0
for e in "$build"/examples/*; do
  [ -x "$e" ] && [ -f "$e" ] || continue
  found=$((found + 1))
  run "$e"
done
if [ "$found" -eq 0 ]; then
  echo "no example programs in $build/examples"
  exit 1
fi
run "$build/examples/sparse_solve" --grid 40
run "$build/examples/sparse_solve" tests/data/matrices/west0479.mtx
echo "examples: $passed passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
