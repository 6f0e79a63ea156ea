#!/usr/bin/env bash
# Builds and runs the whole test suite twice (a normal build and one with
# AddressSanitizer and UndefinedBehaviorSanitizer), runs the examples of the
# normal build (scripts/run_examples.sh, the README's main job), builds and
# installs the
# library from a configure without the test tools as the README's Install
# section says, builds the clients of tests/consumer against it exactly as
# its Linking section says, and runs every fuzz target of tests/fuzz for 30 s
# on its corpus (scripts/fuzz.sh; clang is installed when missing).
#
# Full logs go to files in the build folders; the terminal shows a line per
# phase, the output of failing tests and the summary
#   N passed, N failed, N skipped
# The run fails when a step fails, a test fails or a test skips (every test
# has its data in tests/data, so none may skip).  Every target is built with
# ORVIKA_WERROR, so that a compiler warning anywhere fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/packages.sh
ensure_packages test
jobs=${ORVIKA_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${ORVIKA_BUILD_DIR:-build}
asan=${ORVIKA_ASAN_BUILD_DIR:-build-asan}
mkdir -p "$build" "$asan"
rm -f "$build"/{configure,build,consumer,ctest,examples}.log "$asan"/{configure,build,ctest}.log
passed=0 failed=0 skipped=0
start=$SECONDS

elapsed() { local s=$((SECONDS - ${1:-$start})); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

# step LOG COMMAND...: runs the command with its output added to LOG; on
# failure shows the end of LOG and stops.
step() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    echo "   FAILED: $*"
    echo "   last lines of $log:"
    tail -n 40 "$log" | sed 's/^/   | /'
    exit 1
  fi
}

# tests NAME DIR [VAR=VALUE...]: runs ctest in DIR with its log in
# DIR/ctest.log, a progress line each minute, then the counts of the phase
# and the output of each failing test; adds the counts to the totals.
tests() {
  local name=$1 dir=$2 log=$2/ctest.log t0=$SECONDS rc=0 pid n p f s
  shift 2
  env "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs" >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null && sleep 1; done
    if kill -0 "$pid" 2>/dev/null; then
      p=$(grep -oE '^ *[0-9]+/[0-9]+ Test' "$log" | tail -n 1 | awk '{print $1}')
      echo "   ... ${p:-0/?} tests done ($(elapsed "$t0"))"
    fi
  done
  wait "$pid" || rc=$?
  # One status line per test: "k/N Test #i: name ....   Passed  0.1 sec".
  n=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$log" || true)
  p=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#.* Passed +[0-9.]+ sec' "$log" || true)
  s=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#.*\*\*\*Skipped +[0-9.]+ sec' "$log" || true)
  f=$((n - p - s))
  if [ "$n" -eq 0 ] || { [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; }; then
    echo "   ctest failed without a test result; last lines of $log:"
    tail -n 20 "$log" | sed 's/^/   | /'
    f=$((f + 1))
  fi
  echo "   $name: $p passed, $f failed, $s skipped ($(elapsed "$t0"); log $log)"
  if [ "$f" -gt 0 ]; then
    # Each failing test's status line and the output ctest printed after it.
    awk '/^ *[0-9]+\/[0-9]+ Test +#/ { show = ($0 !~ / Passed +[0-9.]+ sec/ && $0 !~ /\*\*\*Skipped/); n = 0 }
         /^ *Start +[0-9]+:/ || /^[0-9]+% tests passed/ { show = 0 }
         show && n++ < 80 { print "   | " $0 }' "$log"
  fi
  if [ "$s" -gt 0 ]; then
    echo "   skipped (a test must not skip: its data belongs in tests/data):"
    grep -E '\*\*\*Skipped' "$log" | sed 's/^/   | /'
  fi
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
}

echo "== commit subjects (scripts/commit_subjects.sh)"
if bash scripts/commit_subjects.sh | sed 's/^/   /'; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
fi

echo "== release build (log $build/build.log)"
t0=$SECONDS
step "$build/configure.log" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIKA_WERROR=ON \
  -DORVIKA_TESTS=ON -DORVIKA_BENCH=ON -DORVIKA_EXAMPLES=ON
step "$build/build.log" cmake --build "$build" -j "$jobs"
echo "   built ($(elapsed "$t0"))"
tests "release tests" "$build"

echo "== examples of the release build (log $build/examples.log)"
t0=$SECONDS
elog="$build/examples.log"
rc=0
bash scripts/run_examples.sh "$build" >"$elog" 2>&1 || rc=$?
line=$(grep -E '^examples: [0-9]+ passed, [0-9]+ failed$' "$elog" | tail -n 1)
p=$(echo "$line" | awk '{print $2}')
f=$(echo "$line" | awk '{print $4}')
if [ -z "$line" ] || { [ "$rc" -ne 0 ] && [ "${f:-0}" -eq 0 ]; }; then
  p=${p:-0} f=$((${f:-0} + 1))
  echo "   the examples did not run; last lines of $elog:"
  tail -n 20 "$elog" | sed 's/^/   | /'
fi
echo "   examples: $p passed, $f failed ($(elapsed "$t0"))"
if [ "$f" -gt 0 ]; then
  grep -E '^failed: ' "$elog" | sed 's/^/   | /'
fi
passed=$((passed + p)) failed=$((failed + f))

echo "== sanitizer build (log $asan/build.log)"
t0=$SECONDS
step "$asan/configure.log" cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DORVIKA_SANITIZE=ON -DORVIKA_WERROR=ON \
  -DORVIKA_TESTS=ON -DORVIKA_BENCH=OFF -DORVIKA_EXAMPLES=OFF
step "$asan/build.log" cmake --build "$asan" -j "$jobs"
echo "   built ($(elapsed "$t0"))"
tests "sanitizer tests" "$asan" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

echo "== installed package: the README's Install and Linking sections"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
clog="$build/consumer.log"
# The Install section's three lines, in a configure that finds neither
# GoogleTest nor Google Benchmark: the library builds and installs without
# them, and the tests and benchmarks are left out.
step "$clog" cmake -S . -B "$prefix/plain" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
step "$clog" grep -q 'ORVIKA_TESTS=AUTO: OFF' "$clog"
step "$clog" cmake --build "$prefix/plain" -j "$jobs"
step "$clog" cmake --install "$prefix/plain" --prefix "$prefix"
# Every export of the installed libraries is described in an installed header.
for lib in orvika orvika_host; do
  step "$clog" python3 tests/scripts/header_docs_test.py "$prefix/lib/lib$lib.so" "$prefix/include/orvika"
done
# CMake: find_package(orvika) and the targets orvika::orvika orvika::host.
# The clients are built with the library's warning flags, as errors.
warn="-Wall -Wextra -Wno-unused-parameter -Werror"
step "$clog" cmake -S tests/consumer -B "$prefix/consumer-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$warn"
step "$clog" cmake --build "$prefix/consumer-build"
# pkg-config: the module orvika-host (the library and the host stand-in).
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
clients="consumer sparse_client flash_client antoine_client"
for c in $clients; do
  src=tests/consumer/$c.c
  [ "$c" = consumer ] && src=tests/consumer/main.c
  # shellcheck disable=SC2046
  step "$clog" cc $warn "$src" -o "$prefix/$c" $(pkg-config --cflags --libs orvika-host) -lm
done
# A host that defines the services itself: the module orvika alone.
own="flash_client antoine_client"
for c in $own; do
  # shellcheck disable=SC2046
  step "$clog" cc $warn "tests/consumer/$c.c" tests/consumer/host_services.c -o "$prefix/${c}_own_host" \
    $(pkg-config --cflags --libs orvika) -lm
done
consumers=0
run_client() {
  local what=$1
  shift
  if LD_LIBRARY_PATH="$prefix/lib" "$@" >>"$clog" 2>&1; then
    consumers=$((consumers + 1)) passed=$((passed + 1))
  else
    echo "   FAILED ($what): $*"
    failed=$((failed + 1))
  fi
}
for c in $clients; do
  args=()
  [ "$c" = sparse_client ] && args=(tests/data/matrices/west0479.mtx)
  run_client CMake "$prefix/consumer-build/$c" "${args[@]}"
  run_client pkg-config "$prefix/$c" "${args[@]}"
done
for c in $own; do
  run_client "CMake, own host" "$prefix/consumer-build/${c}_own_host"
  run_client "pkg-config, own host" "$prefix/${c}_own_host"
done
nruns=$((2 * $(echo $clients $own | wc -w)))
echo "   $consumers of $nruns client runs passed (log $clog)"

echo "== fuzz targets, 30 s each on their corpus (log $build/fuzz.log)"
t0=$SECONDS
nfuzz=$(ls tests/fuzz/*_fuzz.cpp | wc -l)
if ORVIKA_JOBS="$jobs" ORVIKA_WERROR=ON bash scripts/fuzz.sh 30 >"$build/fuzz.log" 2>&1; then
  passed=$((passed + nfuzz))
  echo "   $nfuzz targets ran without a report ($(elapsed "$t0"))"
else
  failed=$((failed + 1))
  echo "   FAILED: a fuzz target reported or the fuzz build failed; last lines of $build/fuzz.log:"
  tail -n 60 "$build/fuzz.log" | sed 's/^/   | /'
fi

echo "== done in $(elapsed)"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] && [ "$skipped" -eq 0 ]
