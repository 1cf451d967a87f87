#!/usr/bin/env bash
# The render command against a reference renderer a user might pick instead,
# as a user compares them: each draws the real extract of central Karlsruhe
# from process start to PNG, 800 x 480, at the same centre and scale, and
# the runs alternate. The engine draws the extract's vector tiles, served by
# a plain static HTTP server on the loopback, with
# tools/render/town-labels-view.json at zoom 5; the reference renderer draws
# the same data as GeoJSON with its plain style, through its Python binding
# (Debian's python3-mapnik, installed when missing). Prints each pair of
# wall times and the median of their ratios (engine / reference).
# Not run by CI.
#
# Usage: bench/compare-mapnik.sh [pairs]   (default 15)
#   REALDATA  the folder of the extract (default: ../shared/realdata beside
#             the project's folder); nothing of it is copied
#   RENDER    the render command (default: build/tools/render/velmara_render,
#             built when missing)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pairs="${1:-15}"
realdata="${REALDATA:-$root/../shared/realdata}"
render="${RENDER:-$root/build/tools/render/velmara_render}"
tiles="$realdata/karlsruhe"
geojson="$realdata/karlsruhe-mapnik"
for needed in "$tiles/manifest.json" "$geojson/style.xml.in"; do
  [ -e "$needed" ] || { echo "compare-mapnik: $needed is missing (set REALDATA)" >&2; exit 2; }
done

# Debian's own Python, which the binding is built for (not another one first
# on the PATH).
python=/usr/bin/python3
if ! "$python" -c 'import mapnik' 2>/dev/null; then
  apt-get install -y python3-mapnik > /dev/null
fi
if [ ! -x "$render" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$root/build" --target velmara_render -j "${JOBS:-2}" > /dev/null
fi

work="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The static server on a free loopback port.
"$python" -u -m http.server --bind 127.0.0.1 --directory "$tiles" 0 > "$work/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.log" | head -1)"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "compare-mapnik: the tile server did not start" >&2; exit 1; }

# The same centre and scale: at 800 x 480 and zoom 5 the engine shows 69.138
# pixels per 0.01 degree of longitude (the extract's README).
lat=49.0158768
lon=8.409522
sed "s|@P@|$geojson/ka|g" "$geojson/style.xml.in" > "$work/style.xml"
cat > "$work/reference.py" <<EOF
import math, sys
import mapnik
m = mapnik.Map(800, 480)
mapnik.load_map(m, "$work/style.xml")
r = 6378137.0
x = math.radians($lon) * r
y = math.log(math.tan(math.pi / 4 + math.radians($lat) / 2)) * r
half_w = math.radians(800 / 69.138 * 0.01) * r / 2
half_h = half_w * 480 / 800
m.zoom_to_box(mapnik.Box2d(x - half_w, y - half_h, x + half_w, y + half_h))
mapnik.render_to_file(m, sys.argv[1], "png")
EOF

seconds() {  # wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > "$work/run.log" 2>&1 || { cat "$work/run.log" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {print b - a}'
}

echo "pair  engine_s  reference_s  ratio"
ratios=()
for i in $(seq "$pairs"); do
  engine=$(seconds "$render" --vector-url "http://127.0.0.1:$port" --lat "$lat" --lon "$lon" --zoom 5 \
    --view-json "$root/tools/render/town-labels-view.json" --out "$work/engine.png")
  reference=$(seconds "$python" "$work/reference.py" "$work/reference.png")
  ratio=$(awk -v a="$engine" -v b="$reference" 'BEGIN {print a / b}')
  ratios+=("$ratio")
  printf '%4d  %8.3f  %11.3f  %5.2f\n' "$i" "$engine" "$reference" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')
printf 'median ratio (engine / reference): %.2f over %d pairs\n' "$median" "$pairs"
