#!/usr/bin/env bash
# trevanix-cli render of 100,000 polygons of 30 vertices to a 1920x1080 PNG, the whole map and
# a tenth of it, against gdal_rasterize of the same shapefile into a picture of the same size.
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
cli="$BUILD_DIR/src/app/trevanix-cli"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

python3 "$here/shp_gen.py" 100000 30 "$work/polys"
"$cli" --db "$work/bench.db" import --format shp --map Bench "$work/polys.shp" >/dev/null
bounds=$("$cli" --db "$work/bench.db" layers --map Bench | awk -F'\t' 'NR > 1 && $4 > 0 {print $5","$6","$7","$8; exit}')
IFS=, read -r w n e s <<<"$bounds"
tenth=$(awk -v w="$w" -v n="$n" -v e="$e" -v s="$s" 'BEGIN {
  cx = (w + e) / 2; cy = (n + s) / 2; dx = (e - w) / 2 / sqrt(10); dy = (n - s) / 2 / sqrt(10);
  printf "%.9f,%.9f,%.9f,%.9f", cx - dx, cy + dy, cx + dx, cy - dy }')

# Wall time, and the processor time of the command itself (steadier when the machine is shared).
seconds() { /usr/bin/time -f "%es (user %Us, system %Ss)" "$@" 2>&1 >/dev/null | tail -1; }
full=$(seconds "$cli" --db "$work/bench.db" render --map Bench --size 1920x1080 --out "$work/full.png")
zoom=$(seconds "$cli" --db "$work/bench.db" render --map Bench --extent "$tenth" --size 1920x1080 --out "$work/zoom.png")
gdal=$(seconds gdal_rasterize -q -burn 255 -ot Byte -of GTiff -ts 1920 1080 "$work/polys.shp" "$work/gdal.tif")
echo "render 100,000 polygons x 30 vertices to 1920x1080 PNG (whole process, database opened and read):"
echo "  trevanix-cli render, whole map:     ${full}"
echo "  trevanix-cli render, a tenth of it: ${zoom}"
echo "  gdal_rasterize, whole map:          ${gdal}"
