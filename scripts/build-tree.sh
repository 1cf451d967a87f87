# Sourced by every script that builds (test, render, hostlife, heap,
# heapcheck, install, fuzz): the one way a build tree is configured and
# built. Every tree gets the same compiler flags, so the scripts share
# build/ without rebuilding it, and the compiler cache serves a clone at
# another path what an earlier clone compiled.
#   configure_tree DIR [cmake options]  Ninja, RelWithDebInfo, line tables only
#   build_tree DIR [targets]            JOBS at once (default: the cores)
VELMARA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Line tables only: backtraces and sanitizer reports keep their files and
# lines, and the build takes about 1.5 GB of disk instead of 6.
VELMARA_LINES_ONLY="-O2 -g1 -DNDEBUG"

configure_tree() {
  local dir="$1"
  shift
  cmake -S "$VELMARA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$VELMARA_LINES_ONLY" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$VELMARA_LINES_ONLY" "$@"
}

build_tree() {
  local dir="$1"
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$dir" -j "${JOBS:-$(nproc)}" "${targets[@]}"
}
