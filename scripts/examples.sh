#!/usr/bin/env bash
# Builds the library and runs every example program (each checks its own
# answer), and the variants of sparse_solve that the README offers.  Fails
# when a build or an example fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/packages.sh
ensure_packages build
build=${ORVIKA_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIKA_TESTS=OFF -DORVIKA_BENCH=OFF >/dev/null
cmake --build "$build" -j "${ORVIKA_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
failed=()
run() {
  echo "== $(basename "$1")${2:+ ${*:2}}"
  "$@" || failed+=("$(basename "$1")${2:+ ${*:2}}")
}
for e in "$build"/examples/*; do
  [ -x "$e" ] && [ -f "$e" ] || continue
  run "$e"
done
run "$build/examples/sparse_solve" --grid 40
run "$build/examples/sparse_solve" tests/data/matrices/west0479.mtx
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "all examples passed"
