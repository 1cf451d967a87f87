#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and
# runs one target, or every target in turn, for a bounded time each.
# Usage: scripts/fuzz.sh [target|all] [seconds per target]   (defaults: all, 60)
# New corpus entries stay in $FUZZ_BUILD_DIR/corpus/<target> and faults in
# $FUZZ_BUILD_DIR/artifacts/<target>/, out of the repo: copy an input worth
# keeping into fuzz/<target>/corpus/ by hand once its fault is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-tree.sh
bash scripts/setup.sh

TARGET=${1:-all}
SECONDS_PER_TARGET=${2:-60}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-4}

if [ "$TARGET" = all ]; then
  TARGETS=()
  for dir in fuzz/*/corpus; do TARGETS+=("$(basename "$(dirname "$dir")")"); done
else
  [ -d "fuzz/$TARGET/corpus" ] || { echo "fuzz: no target fuzz/$TARGET" >&2; exit 2; }
  TARGETS=("$TARGET")
fi

configure_tree "$BUILD_DIR" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMARA_FUZZ=ON -DVELMARA_BUILD_TESTS=OFF -DVELMARA_BUILD_BENCH=OFF >/dev/null
build_tree "$BUILD_DIR" "${TARGETS[@]/#/fuzz_}"

failed=0
for t in "${TARGETS[@]}"; do
  corpus="$BUILD_DIR/corpus/$t"
  artifacts="$BUILD_DIR/artifacts/$t"
  log="$BUILD_DIR/fuzz-$t.log"
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -malloc_limit_mb=512
           -timeout=25 -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "fuzz/$t/dict" ] && options+=(-dict="fuzz/$t/dict")
  echo "fuzz: $t for ${SECONDS_PER_TARGET}s (log: $log)"
  # The first folder receives the new entries; the repo's seeds are read only.
  if "$BUILD_DIR/fuzz/fuzz_$t" "${options[@]}" "$corpus" "fuzz/$t/corpus" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz: $t ran ${runs:-?} inputs clean"
  else
    failed=1
    tail -n 40 "$log"
    echo "fuzz: $t FOUND A FAULT; the input is in $artifacts/" >&2
  fi
done
exit "$failed"
