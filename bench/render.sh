#!/usr/bin/env bash
# Renders the peer data set's 100,000 farm polygons to a 1920x1080 PNG with `trevanix-cli
# render` (the whole map, and a tenth of its area around the centre) and with the QGIS map
# renderer run from a script (the whole map); five alternating runs of whole processes.
# Targets: whole map at most 0.3x QGIS, the tenth at most a fifth of our whole-map render.
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
cli="$BUILD_DIR/src/app/trevanix-cli"
here="$(cd "$(dirname "$0")" && pwd)"
peers="${PEERS_DIR:-$here/../../shared/peers}"
data="$(bash "$here/peer_data.sh")"
shp="$data/farms_geom.shp"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

"$cli" --db "$work/bench.db" import --format shp --map Bench "$shp" >/dev/null
bounds=$("$cli" --db "$work/bench.db" layers --map Bench | awk -F'\t' 'NR > 1 && $4 > 0 {print $5","$6","$7","$8; exit}')
IFS=, read -r w n e s <<<"$bounds"
tenth=$(awk -v w="$w" -v n="$n" -v e="$e" -v s="$s" 'BEGIN {
  cx = (w + e) / 2; cy = (n + s) / 2; dx = (e - w) / 2 / sqrt(10); dy = (n - s) / 2 / sqrt(10);
  printf "%.9f,%.9f,%.9f,%.9f", cx - dx, cy + dy, cx + dx, cy - dy }')

seconds() { /usr/bin/time -f "%e" "$@" 2>&1 >/dev/null | tail -1; }
runs=5
full_r=""; zoom_r=""
for i in $(seq $runs); do
  f=$(seconds "$cli" --db "$work/bench.db" render --map Bench --size 1920x1080 --out "$work/full.png")
  z=$(seconds "$cli" --db "$work/bench.db" render --map Bench --extent "$tenth" --size 1920x1080 --out "$work/zoom.png")
  q=$(seconds env QT_QPA_PLATFORM=offscreen /usr/bin/python3 "$peers/qgis_render.py" "$shp" "$work/qgis.png" 1920 1080)
  echo "run $i: trevanix-cli render whole map ${f}s, a tenth ${z}s; QGIS renderer whole map ${q}s"
  full_r="$full_r $(awk "BEGIN{printf \"%.3f\", $f / $q}")"
  zoom_r="$zoom_r $(awk "BEGIN{printf \"%.3f\", $z / $f}")"
done
python3 -c "import statistics as s; print('median ratios: whole map trevanix / QGIS %.2f (target <= 0.30); a tenth / whole map %.2f (target <= 0.20)' % (s.median([float(r) for r in '$full_r'.split()]), s.median([float(r) for r in '$zoom_r'.split()])))"
