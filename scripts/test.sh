#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test; fails
# when the tests asked for (a -L or -R given) select none.
# Usage: scripts/test.sh [--sanitize address|thread] [extra ctest arguments]
#   --sanitize address  the whole suite built with AddressSanitizer and
#                       UBSan, leaks reported (tests/lsan.supp), in build-asan
#   --sanitize thread   the threaded labels built with ThreadSanitizer
#                       (tests/tsan.supp), in build-tsan; a -L given after it
#                       replaces the labels
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/build-tree.sh
SANITIZE=""
if [ "${1:-}" = "--sanitize" ]; then
  SANITIZE=${2:-}
  shift 2 || { echo "test.sh: --sanitize needs address or thread" >&2; exit 2; }
fi
LABELS=()
case "$SANITIZE" in
  "") DEFAULT_BUILD_DIR=build ;;
  address) DEFAULT_BUILD_DIR=build-asan ;;
  thread)
    DEFAULT_BUILD_DIR=build-tsan
    if [[ " $* " != *" -L "* ]]; then
      LABELS=(-L '^(foundation|camera|proxy|culling|overlays|engine|datasources)$')
    fi
    ;;
  *) echo "test.sh: --sanitize takes address or thread, not '$SANITIZE'" >&2; exit 2 ;;
esac
bash scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-$DEFAULT_BUILD_DIR}
JOBS=${JOBS:-$(nproc)}
configure_tree "$BUILD_DIR" -DVELMARA_SANITIZE="$SANITIZE"
build_tree "$BUILD_DIR"
cd "$BUILD_DIR"
status=0
ctest --output-on-failure --no-tests=error -j "$JOBS" "${LABELS[@]}" "$@" || status=$?
# A log read from its end still says why.
[ "$status" -eq 0 ] || bash "$VELMARA_ROOT/scripts/failed-output.sh" Testing/Temporary/LastTest.log
exit "$status"
