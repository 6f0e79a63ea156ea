# The Debian packages the project needs, in one place, and the set-up step
# that the README's two commands and CI share.  Sourced, not run.
#
#   ensure_packages build   the library and the examples
#   ensure_packages test    the tests and benchmarks (the build too)

orvika_packages_build="cmake gcc g++ make pkg-config"
# Test and benchmark references, clang for the fuzz targets (its libFuzzer
# run-time is the package of the installed clang's version, see
# ensure_clang_fuzzer), and python3 for the check of the installed headers; the library itself
# needs none of them.
orvika_packages_test="$orvika_packages_build libgtest-dev libbenchmark-dev libblas-dev liblapack-dev \
libsuitesparse-dev libsundials-dev minpack-dev clang python3"

# Installs what is missing of the group named by $1 with apt-get when run as
# root; otherwise prints the one command to run and exits.
ensure_packages() {
  local list missing=() p
  case "$1" in
    build) list=$orvika_packages_build ;;
    test) list=$orvika_packages_test ;;
    *) echo "ensure_packages: unknown group '$1'" >&2; return 2 ;;
  esac
  for p in $list; do
    if command -v dpkg-query >/dev/null 2>&1; then
      [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
    else
      case "$p" in cmake | gcc | g++ | make | pkg-config) command -v "$p" >/dev/null 2>&1 || missing+=("$p") ;; esac
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "missing: ${missing[*]} (no apt-get here: install them with this system's package manager)" >&2
    exit 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages; install them first with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "== installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The clang++ to build the fuzz targets with: clang++ when installed, else the
# newest versioned clang++-NN on PATH; empty when there is none.
find_clangxx() {
  local c
  c=$(command -v clang++ 2>/dev/null) && { echo "$c"; return 0; }
  for c in $(compgen -c clang++- 2>/dev/null | grep -E '^clang\+\+-[0-9]+$' | sort -t- -k2 -rn -u); do
    command -v "$c"
    return 0
  done
  return 0
}

# True when clang++ $1 links a libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer (its run-time is installed for this processor).
clang_fuzzer_ok() {
  [ -n "${1:-}" ] || return 1
  local out
  out=$(mktemp)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' |
    "$1" -x c++ -fsanitize=fuzzer,address,undefined -o "$out" - >/dev/null 2>&1 && [ -s "$out" ]
  local rc=$?
  rm -f "$out"
  return $rc
}

# Installs clang and the libFuzzer run-time of its version with apt-get (as
# root), or prints the command to run and exits.  The run-time's package
# differs between Debian releases: libclang-rt-NN-dev (bookworm on), else
# the version's libclang-common-NN-dev.
ensure_clang_fuzzer() {
  local cxx ver pkgs=() p
  if ! command -v apt-get >/dev/null 2>&1 || [ "$(id -u)" -ne 0 ]; then
    echo "fuzz: clang with its libFuzzer run-time is missing; install clang and the" >&2
    echo "  libclang-rt-NN-dev package of its version NN (clang++ -dumpversion)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  cxx=$(find_clangxx)
  if [ -z "$cxx" ]; then
    echo "== installing clang"
    apt-get install -y -qq --no-install-recommends clang >/dev/null
    cxx=$(find_clangxx)
  fi
  ver=$("$cxx" -dumpversion | cut -d. -f1)
  for p in "libclang-rt-$ver-dev" "libclang-common-$ver-dev"; do
    if apt-cache show "$p" >/dev/null 2>&1; then
      pkgs+=("$p")
      break
    fi
  done
  [ ${#pkgs[@]} -gt 0 ] || return 0
  echo "== installing ${pkgs[*]}"
  apt-get install -y -qq --no-install-recommends "${pkgs[@]}" >/dev/null
}
