#!/usr/bin/env bash
# Builds the library and runs every example program (each checks its own
# answer), and the variants of sparse_solve that the README offers
# (scripts/run_examples.sh).  Fails when a build or an example fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/packages.sh
ensure_packages build
build=${ORVIKA_BUILD_DIR:-build}
# The configure and build output goes to a log; its warnings are shown
# (a warning of the compiler must be seen), and the whole log on failure.
mkdir -p "$build"
log="$build/examples-build.log"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIKA_TESTS=OFF -DORVIKA_BENCH=OFF &&
  cmake --build "$build" -j "${ORVIKA_JOBS:-$(nproc 2>/dev/null || echo 2)}"; } >"$log" 2>&1; then
  cat "$log"
  echo "build failed (log $log)"
  exit 1
fi
if grep -qi 'warning' "$log"; then
  echo "== build warnings (log $log)"
  grep -i -A3 'warning' "$log"
fi
bash scripts/run_examples.sh "$build"
echo "all examples passed"
