#!/usr/bin/env bash
# Draws the synthetic town into a PNG: installs what is missing, configures,
# builds the render command and runs it with --town on
# tools/render/town-view.json (a later --view-json picks another view).
# Usage: scripts/render.sh [out.png] [velmara_render options]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-map.png}"
shift || true
. "$root/scripts/build-tree.sh"
bash "$root/scripts/setup.sh"
BUILD_DIR="${BUILD_DIR:-$root/build}"
configure_tree "$BUILD_DIR" > /dev/null
build_tree "$BUILD_DIR" velmara_render
"$BUILD_DIR/tools/render/velmara_render" --town --view-json "$root/tools/render/town-view.json" --out "$out" "$@"
