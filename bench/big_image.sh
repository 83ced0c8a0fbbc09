#!/usr/bin/env bash
# A 20,000 x 20,000 pixel RGB aerial photo (tiled GeoTIFF, JPEG-compressed) made with GDAL from
# generated pixels; image_probe builds its overviews as the import does (once), opens it and
# draws it at full extent and at 1:1 in a corner. Prints the time of each step and the peak
# resident memory.
# Targets: each draw under 100 ms after the first open; peak resident memory under 300 MB.
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
probe="$BUILD_DIR/bench/image_probe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen

# 500 x 500 pixels of fields, tracks and noise, blown up 40 times.
python3 - "$work/seed.ppm" <<'PY'
import random, sys
random.seed(7)
w = h = 500
out = bytearray()
for y in range(h):
    for x in range(w):
        field = ((x // 60) * 7 + (y // 45) * 13) % 5
        base = [(96, 128, 60), (150, 140, 90), (70, 110, 50), (180, 170, 120), (120, 100, 70)][field]
        n = random.randint(-18, 18)
        track = (x % 60 < 2) or (y % 45 < 2)
        r, g, b = (200, 190, 170) if track else (base[0] + n, base[1] + n, base[2] + n)
        out += bytes((max(0, min(255, r)), max(0, min(255, g)), max(0, min(255, b))))
with open(sys.argv[1], "wb") as f:
    f.write(b"P6 %d %d 255\n" % (w, h) + bytes(out))
PY
photo="$work/big.tif"
start=$(date +%s.%N)
gdal_translate -q -of GTiff -outsize 20000 20000 -r nearest -a_srs EPSG:4326 -a_ullr 147.0 -35.0 147.2 -35.2 \
  -co TILED=YES -co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR -co JPEG_QUALITY=85 "$work/seed.ppm" "$photo"
echo "made $(du -m "$photo" | cut -f1) MB GeoTIFF in $(echo "$(date +%s.%N) - $start" | bc) s"

"$probe" "$photo" 147.0 -35.0 147.2 -35.2 5
echo "overviews on disk: $(du -m "$photo.ovr" | cut -f1) MB"
