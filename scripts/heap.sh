#!/usr/bin/env bash
# The heap of the town's top-down view at its peak, by owner: builds the
# render command, runs it on tools/render/town-labels-view.json under
# heaptrack and gives each byte alive at the peak to its owner
# (tools/heap/heap_owners.py: tiles' render data, glyph atlas, textures,
# caches, the GL driver's share of each).
# Usage: scripts/heap.sh [--top N] [velmara_render options]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
top=()
if [ "${1:-}" = "--top" ]; then
  top=(--top "$2")
  shift 2
fi
bash "$root/scripts/setup.sh"
if ! command -v heaptrack > /dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get install -y -q --no-install-recommends heaptrack
fi
BUILD_DIR="${BUILD_DIR:-$root/build}"
. "$root/scripts/build-tree.sh"
configure_tree "$BUILD_DIR" > /dev/null
build_tree "$BUILD_DIR" velmara_render
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
heaptrack -o "$work/heap" "$BUILD_DIR/tools/render/velmara_render" --town \
  --view-json "$root/tools/render/town-labels-view.json" --out "$work/view.png" "$@" > "$work/log" 2>&1 \
  || { cat "$work/log"; exit 1; }
python3 "$root/tools/heap/heap_owners.py" "$work/heap.zst" "${top[@]}"
