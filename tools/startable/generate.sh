#!/bin/sh
# Regenerates src/RenderEngine/Overlays/KxMapStarCatalogue.cpp from the
# Bright Star Catalogue text of the Debian package xplanet. The package is
# only downloaded and unpacked into a temporary folder, never installed.
# Usage: tools/startable/generate.sh [build folder, default build]
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && apt-get download xplanet && dpkg-deb -x xplanet_*.deb unpacked)
cmake --build "$build" --target startable
"$build/tools/startable/startable" "$tmp/unpacked/usr/share/xplanet/stars/BSC" \
  "$repo/src/RenderEngine/Overlays/KxMapStarCatalogue.cpp"
