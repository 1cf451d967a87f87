#!/usr/bin/env bash
# Plays the suite's busiest scenes again and again under heap checks: the
# host-life seeds, the settings-switch scenes and the engine's ends, each
# test in a process of its own as ctest runs it, N rounds under each tool:
#   malloc   the plain build (build/), with glibc's checking allocator
#            preloaded (libc_malloc_debug.so.0; without it MALLOC_CHECK_
#            does nothing on this glibc), MALLOC_CHECK_=3, and
#            MALLOC_PERTURB_ another byte each round, which fills blocks
#            as they are handed out and freed
#   address  build-asan: AddressSanitizer and UBSan, leaks reported
#   thread   build-tsan: ThreadSanitizer
# Each tree is configured as every script configures it
# (scripts/build-tree.sh), and the test programs of the scenes are built in
# it. A filter that selects no test fails at once; a round fails when a test
# fails, or when a test selected ran no test of its own.
# Usage: scripts/heapcheck.sh [--runs N] [--tools LIST] [--filter REGEX] [--targets LIST] [--jobs J] [--no-build]
#   --runs N        rounds under each tool (default 3)
#   --tools LIST    comma-separated, of malloc, address, thread (default all)
#   --filter REGEX  the ctest names to play (default: the scenes above)
#   --targets LIST  comma-separated test programs to build (default
#                   test_hostlife,test_engine, where the scenes live)
#   --jobs J        tests and compilations at once (default: JOBS, else the
#                   cores, at most 3)
#   --no-build      play the trees as they are
# Each round's report goes to <tree>/heapcheck/<tool>-<round>.log and .xml.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/build-tree.sh"
runs=3
tools="malloc,address,thread"
filter='^(Seeds/HostLife\.KeepsEveryRule/|SettingSwitchScene\.|Sequences/ImagerySwitches\.|Seeds/SeededSwitches\.|Seeds/TerrainSwitches\.|KxMapEngineTeardown\.)'
targets="test_hostlife,test_engine"
cores=$(nproc)
jobs=${JOBS:-$(( cores < 3 ? cores : 3 ))}
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --tools) tools="$2"; shift 2 ;;
    --filter) filter="$2"; shift 2 ;;
    --targets) targets="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --no-build) build=""; shift ;;
    *) echo "heapcheck.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$runs" in '' | *[!0-9]* | 0) echo "heapcheck.sh: --runs takes a number of rounds, not '$runs'" >&2; exit 2 ;; esac
malloc_debug=/usr/lib/x86_64-linux-gnu/libc_malloc_debug.so.0

tree_of() {
  case "$1" in
    malloc) echo "$root/build" ;;
    address) echo "$root/build-asan" ;;
    thread) echo "$root/build-tsan" ;;
    *) echo "heapcheck.sh: --tools takes malloc, address and thread, not '$1'" >&2; exit 2 ;;
  esac
}

prepare() {
  local tool="$1" tree="$2" sanitize=""
  [ "$tool" = malloc ] || sanitize="$tool"
  if [ -n "$build" ]; then
    configure_tree "$tree" -DVELMARA_SANITIZE="$sanitize" >&2
    JOBS="$jobs" build_tree "$tree" ${targets//,/ } >&2
  fi
  local selected
  selected=$(ctest --test-dir "$tree" -N -R "$filter" | awk '/^Total Tests:/ {print $3}')
  if [ "${selected:-0}" -eq 0 ]; then
    echo "heapcheck.sh: '$filter' selects no test in $tree (built: $targets)" >&2
    exit 1
  fi
  echo "$selected"
}

# One round; prints "passed failed" and the names of the tests that failed.
round() {
  local tool="$1" tree="$2" n="$3" out="$tree/heapcheck"
  local env=()
  if [ "$tool" = malloc ]; then
    # Another non-zero byte each round.
    env=(LD_PRELOAD="$malloc_debug" MALLOC_CHECK_=3 MALLOC_PERTURB_=$(( (n * 37 + 90) % 255 + 1 )))
  fi
  mkdir -p "$out"
  local log="$out/$tool-$n.log" xml="$out/$tool-$n.xml" status=0
  # The end of each test's output is kept, where gtest says what it ran.
  env "${env[@]}" ctest --test-dir "$tree" -R "$filter" -j "$jobs" --no-tests=error --output-on-failure \
    --test-output-truncation head --output-junit "$xml" > "$log" 2>&1 || status=$?
  local cases ran failed
  cases=$(grep -c '<testcase ' "$xml" || true)
  ran=$(grep -c '\[  PASSED  \] 1 test\.' "$xml" || true)
  failed=$(grep -c '<failure' "$xml" || true)
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  # A test that passed without running one of its own is no pass.
  if [ $(( cases - failed )) -ne "$ran" ]; then
    echo "heapcheck.sh: $tool round $n: $(( cases - failed - ran )) tests ran no test of their own" >&2
    failed=$(( cases - ran ))
  fi
  echo "$ran $failed"
  grep -A1000 'The following tests FAILED' "$log" | tail -n +2 >&2 || true
}

bad=0
IFS=',' read -r -a chosen <<< "$tools"
bash "$root/scripts/setup.sh"
for tool in "${chosen[@]}"; do
  tree=$(tree_of "$tool")
  selected=$(prepare "$tool" "$tree")
  if [ "$tool" = malloc ] && [ ! -e "$malloc_debug" ]; then
    echo "heapcheck.sh: $malloc_debug is missing; glibc's heap checks would do nothing" >&2
    exit 1
  fi
  passed=0 failed=0
  for n in $(seq 1 "$runs"); do
    read -r p f < <(round "$tool" "$tree" "$n")
    passed=$(( passed + p )) failed=$(( failed + f ))
  done
  echo "$tool: $runs rounds of $selected tests: $passed passed, $failed failed (reports in $tree/heapcheck)"
  [ "$failed" -eq 0 ] || bad=1
done
exit $bad
