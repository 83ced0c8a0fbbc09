#!/usr/bin/env bash
# Starts the main window (offscreen) on a database holding the peer data set's 100,000 farm
# polygons beside a small map: once showing the big map whole, once showing the small map. Prints
# the time to a usable window (first picture drawn, events processed) and the memory after it.
# Targets: start-up on the big map under 1 s; memory on the small map far below the big map's
# (memory follows what is shown, not the database).
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
cli="$BUILD_DIR/src/app/trevanix-cli"
probe="$BUILD_DIR/bench/startup_probe"
here="$(cd "$(dirname "$0")" && pwd)"
data="$(bash "$here/peer_data.sh")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen

"$cli" --db "$work/bench.db" import --format shp --map Bench "$data/farms_geom.shp" >/dev/null
"$cli" --db "$work/bench.db" views --save "Big" --map Bench >/dev/null
# About 3 km across around the first vertex of one farm, so that the small view shows farms.
small_extent=$(ogrinfo -q "$data/farms_geom.shp" farms_geom -fid 5 | grep -oE 'POLYGON \(\([-0-9.]+ [-0-9.]+' |
  head -1 | sed 's/POLYGON ((//' | awk '{ printf "%.6f,%.6f,%.6f,%.6f", $1 - 0.01, $2 + 0.01, $1 + 0.01, $2 - 0.01 }')
"$cli" --db "$work/bench.db" views --save "Corner" --map Bench --extent "$small_extent" >/dev/null

for view in Big Corner; do
  id=$("$cli" --db "$work/bench.db" views | awk -F'\t' -v v="$view" '$2 == v {print $1}')
  for i in 1 2 3; do
    echo "view $view run $i: $("$probe" "$work/bench.db" "$id")"
  done
done
