#!/usr/bin/env bash
# Imports the peer data set's 100,000 farm polygons without text fields from a GeoPackage into
# a new map of a fresh mapping database with `trevanix-cli import --format gpkg`, and copies
# the same GeoPackage into a new one with ogr2ogr; five alternating runs, each tool's time and
# peak memory, and the median of the per-run ratios (target: time at most 1.0x).
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
cli="$BUILD_DIR/src/app/trevanix-cli"
here="$(cd "$(dirname "$0")" && pwd)"
data="$(bash "$here/peer_data.sh")"
gpkg="$data/farms_geom.gpkg"
# The GeoPackage is made once from the data set's shapefile and kept with it.
[ -f "$gpkg" ] || ogr2ogr -f GPKG "$gpkg" "$data/farms_geom.shp"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
echo "GeoPackage: $(du -h "$gpkg" | cut -f1), $(ogrinfo -so -al "$gpkg" | awk -F': ' '/Feature Count/ {print $2}') polygons"

# An initialised database, so that both runs start from a file ready to take data.
"$cli" --db "$work/init.db" init >/dev/null

measure() {  # name, then the command; prints "seconds peak-kB user+system-seconds"
  local name="$1"; shift
  /usr/bin/time -v "$@" >"$work/$name.out" 2>"$work/$name.time"
  local s kb cpu
  s=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); t=0; for(i=1;i<=n;i++) t=t*60+a[i]; print t}' "$work/$name.time")
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
  cpu=$(awk -F': ' '/User time|System time/ {t += $2} END {printf "%.2f", t}' "$work/$name.time")
  echo "$s $kb $cpu"
}

# Runs alternate the two tools, so a slow spell of a shared machine slows both; the median of
# the per-run ratios is the steadiest figure.
runs=5
ratios=""; mem=""
for i in $(seq $runs); do
  cp "$work/init.db" "$work/bench.db"
  rm -f "$work/out.gpkg"
  read -r t tk tc < <(measure trevanix "$cli" --db "$work/bench.db" import --format gpkg --map Bench "$gpkg")
  read -r o ok oc < <(measure ogr2ogr ogr2ogr -f GPKG "$work/out.gpkg" "$gpkg")
  echo "run $i: trevanix-cli import ${t}s (user+system ${tc}s, peak ${tk} kB), ogr2ogr GPKG to GPKG ${o}s (user+system ${oc}s, peak ${ok} kB)"
  ratios="$ratios $(awk "BEGIN{printf \"%.3f\", $t / $o}")"
  mem="$mem $(awk "BEGIN{printf \"%.3f\", $tk / $ok}")"
done
tail -n +1 "$work/trevanix.out"
"$cli" --db "$work/bench.db" info | grep -E "^(objects|vertices)"
python3 -c "import statistics as s; print('median of the per-run ratios trevanix / ogr2ogr: time %.2f (target <= 1.00), peak memory %.2f' % (s.median([float(r) for r in '$ratios'.split()]), s.median([float(r) for r in '$mem'.split()])))"
