#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (no recovery), and runs each target for SECONDS
# (default 30) on its corpus tests/fuzz/corpus/<target> (seeds and the
# regression inputs of faults found before) plus whatever new inputs it
# makes, several targets at once.  New inputs go to a temporary directory,
# never into the repository.  Fails when any target reports (a sanitizer
# report, a crash, a timeout, running out of memory).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET e.g. contrl (default: all)
#
# The targets' own output (the library's units and the host stand-in's
# terminal) is discarded; libFuzzer and the sanitizers still report.
# Inputs up to 2 KB are tried from the start: the targets read their
# counts, options and values from the input as far as it goes, and a call
# with a full pattern and several rounds needs a few hundred bytes, which
# libFuzzer's slowly growing default limit reached only after minutes.
#
# Environment: ORVIKA_WERROR (ON: a compiler warning fails the build, as
# in the test command), ORVIKA_FUZZ_BUILD_DIR (build-fuzz), ORVIKA_FUZZ_JOBS (number
# of targets run at once and of build jobs, default ORVIKA_JOBS, else
# nproc), ORVIKA_FUZZ_KEEP (a directory that
# receives the logs and new inputs instead of a temporary one).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
secs=${1:-30}
[ $# -gt 0 ] && shift
build=${ORVIKA_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${ORVIKA_FUZZ_JOBS:-${ORVIKA_JOBS:-$(nproc 2>/dev/null || echo 2)}}

# clang with its libFuzzer and sanitizer run-time, whatever its version and
# the processor: the installed clang is found (clang++, else the newest
# clang++-NN) and proved able to link a fuzz target; when it cannot, the
# packages are installed with apt-get (run as root), see scripts/packages.sh.
. scripts/packages.sh
cxx=$(find_clangxx)
if ! clang_fuzzer_ok "$cxx"; then
  ensure_clang_fuzzer
  cxx=$(find_clangxx)
  if ! clang_fuzzer_ok "$cxx"; then
    echo "fuzz: ${cxx:-clang++} cannot link a libFuzzer target with AddressSanitizer" >&2
    exit 1
  fi
fi
cc=${cxx/clang++/clang}
[ -x "$(command -v "$cc")" ] || cc=$(command -v clang)

# The library's quad-precision routines use GCC's <quadmath.h>, which clang
# finds after its own headers.
flags=-fsanitize=fuzzer-no-link
qm=$(gcc -print-file-name=include 2>/dev/null || true)
[ -n "$qm" ] && [ -f "$qm/quadmath.h" ] && flags="$flags -idirafter $qm"

launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DORVIKA_SANITIZE=ON -DORVIKA_FUZZ=ON -DORVIKA_WERROR="${ORVIKA_WERROR:-OFF}" \
  -DORVIKA_TESTS=OFF -DORVIKA_BENCH=OFF -DORVIKA_EXAMPLES=OFF "${launcher[@]}" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in tests/fuzz/*_fuzz.cpp; do
    t=$(basename "$f" _fuzz.cpp)
    targets+=("$t")
  done
fi
cmake --build "$build" -j "$jobs" --target $(printf '%s_fuzz ' "${targets[@]}") >/dev/null

if [ -n "${ORVIKA_FUZZ_KEEP:-}" ]; then
  work=$ORVIKA_FUZZ_KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Inputs that made a target report are kept in the build directory.
artifacts="$top/$build/fuzz-artifacts"
mkdir -p "$artifacts"

run_one() {
  local t=$1 new="$work/new/$1" log="$work/$1.log"
  local rc=0
  mkdir -p "$new" "tests/fuzz/corpus/$t"
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$top/$build/tests/fuzz/${t}_fuzz" -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 \
    -len_control=0 -max_len=2048 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" \
    "$new" "$top/tests/fuzz/corpus/$t") >"$log" 2>&1 || rc=$?
  echo "$rc" >"$work/$t.rc"
}

echo "== fuzz: ${#targets[@]} targets, ${secs} s each, $jobs at once"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
printf '%-16s %12s %8s %8s %s\n' target executions cov ft result
for t in "${targets[@]}"; do
  log="$work/$t.log"
  rc=$(cat "$work/$t.rc" 2>/dev/null || echo 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  if [ "$rc" = 0 ]; then
    result=ok
  else
    result="REPORT (exit $rc)"
    failed=1
  fi
  printf '%-16s %12s %8s %8s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
if [ "$failed" -ne 0 ]; then
  for t in "${targets[@]}"; do
    if [ "$(cat "$work/$t.rc" 2>/dev/null || echo 1)" != 0 ]; then
      echo "---- $t"
      grep -E -A30 'ERROR: |runtime error|SUMMARY|Test unit written|ALARM|timeout' "$work/$t.log" | head -60
      ls "$artifacts/$t-"* 2>/dev/null || true
    fi
  done
  exit 1
fi
