#!/usr/bin/env bash
# Builds the installed package and installs it into PREFIX: installs what is
# missing (scripts/setup.sh), configures BUILD_DIR (build-install; a folder
# already configured is used as it is) as every script does
# (scripts/build-tree.sh) but without tests and benchmarks, builds the
# package (velmara_package) with the loopback tile server and the synthetic
# town, and installs it with its debug information stripped.
# Usage: scripts/install.sh [--no-strip] PREFIX
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
strip=(--strip)
if [ "${1:-}" = "--no-strip" ]; then
  strip=()
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: scripts/install.sh [--no-strip] PREFIX" >&2
  exit 2
fi
prefix="$1"
. "$root/scripts/build-tree.sh"
bash "$root/scripts/setup.sh"
BUILD_DIR="${BUILD_DIR:-$root/build-install}"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  configure_tree "$BUILD_DIR" -DVELMARA_BUILD_TESTS=OFF -DVELMARA_BUILD_BENCH=OFF > /dev/null
fi
build_tree "$BUILD_DIR" velmara_package velmara_tile_server velmara_town_tiles
cmake --install "$BUILD_DIR" --prefix "$prefix" "${strip[@]}"
