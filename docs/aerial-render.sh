#!/bin/sh
# Draws docs/aerial-render.png: a synthetic aerial photo (generated pixels, georeferenced with
# GDAL) registered with trevanix-cli images under paddock polygons imported from GeoJSON, then
# rendered with trevanix-cli. Usage: docs/aerial-render.sh BUILD_DIR
set -eu
build=${1:?usage: docs/aerial-render.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" QT_QPA_PLATFORM=offscreen
cli="$build/src/app/trevanix-cli"

# 960 x 720 pixels over longitude 147.000..147.012, latitude -35.000..-35.009: four by four
# fields of 240 x 180 pixels with tracks between them, trees along the tracks and a dam.
python3 - "$tmp/photo.ppm" "$tmp/paddocks.geojson" <<'PY'
import json, math, random, sys
random.seed(11)
w, h = 960, 720
crops = [(104, 140, 62), (168, 152, 96), (82, 120, 56), (190, 176, 124), (132, 110, 74), (120, 150, 80)]
px = bytearray()
for y in range(h):
    for x in range(w):
        fx, fy = x // 240, y // 180
        cx, cy = x % 240, y % 180
        r, g, b = crops[(fx * 5 + fy * 3) % len(crops)]
        stripe = 8 if ((x + y * (fx % 2)) // 3) % 2 else -8  # sowing rows
        n = random.randint(-10, 10) + stripe
        r, g, b = r + n, g + n, b + n
        if cx < 6 or cy < 6:
            r, g, b = 196, 184, 160  # track
        elif (cx < 14 or cy < 14) and (x * 7 + y * 3) % 23 < 6:
            r, g, b = 40, 70, 36  # trees along the fence
        if math.hypot(x - 610, y - 430) < 34:
            r, g, b = 60, 96, 130  # dam
        px += bytes((max(0, min(255, r)), max(0, min(255, g)), max(0, min(255, b))))
open(sys.argv[1], "wb").write(b"P6 %d %d 255\n" % (w, h) + bytes(px))
lon = lambda x: 147.0 + x * 0.012 / w
lat = lambda y: -35.0 - y * 0.009 / h
features = []
for fx in range(4):
    for fy in range(4):
        x0, y0, x1, y1 = fx * 240 + 14, fy * 180 + 14, fx * 240 + 238, fy * 180 + 178
        ring = [[lon(x0), lat(y0)], [lon(x1), lat(y0)], [lon(x1), lat(y1)], [lon(x0), lat(y1)], [lon(x0), lat(y0)]]
        features.append({"type": "Feature", "properties": {"name": "Paddock %d" % (fy * 4 + fx + 1)},
                         "geometry": {"type": "Polygon", "coordinates": [ring]}})
json.dump({"type": "FeatureCollection", "features": features}, open(sys.argv[2], "w"))
PY
gdal_translate -q -of GTiff -a_srs EPSG:4326 -a_ullr 147.0 -35.0 147.012 -35.009 "$tmp/photo.ppm" "$tmp/photo.tif"
"$cli" --db "$tmp/farm.db" import --format geojson --map "Aerial Sample" "$tmp/paddocks.geojson" >/dev/null
"$cli" --db "$tmp/farm.db" images --add "$tmp/photo.tif" --map "Aerial Sample" --description "Aerial photo" >/dev/null
"$cli" --db "$tmp/farm.db" render --map "Aerial Sample" --extent 146.9995,-34.9995,147.0125,-35.0095 \
  --size 1040x800 --out "$here/aerial-render.png"
