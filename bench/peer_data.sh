#!/usr/bin/env bash
# Makes (once) the peer benchmark data set in $BUILD_DIR/peer-data and prints that folder:
# farms.shp from the shared data generator (100,000 farm polygons of 12-40 vertices, WGS84) and
# farms_geom.shp, the same polygons without text fields, for geometry-only comparisons.
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
here="$(cd "$(dirname "$0")" && pwd)"
peers="${PEERS_DIR:-$here/../../shared/peers}"
out="$BUILD_DIR/peer-data"
if [ ! -f "$out/farms_geom.shp" ]; then
  [ -f "$peers/make_data.py" ] || { echo "peer data generator not found in $peers (set PEERS_DIR)" >&2; exit 1; }
  mkdir -p "$out"
  /usr/bin/python3 "$peers/make_data.py" --out "$out" >&2
  ogr2ogr -f "ESRI Shapefile" -select AREA_HA "$out/farms_geom.shp" "$out/farms.shp"
fi
echo "$out"
