#!/usr/bin/env bash
# Imports a generated shapefile of 100,000 polygons (30 vertices each, 3,100,000 points with
# the closing ones) into a new map of a fresh mapping database with `trevanix-cli import`, and
# converts the same file into a GeoPackage with ogr2ogr; prints both times, their ratio and
# the peak memory of each (from /usr/bin/time -v).
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
cli="$BUILD_DIR/src/app/trevanix-cli"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

python3 "$here/shp_gen.py" 100000 30 "$work/polys"
echo "shapefile: $(du -h "$work/polys.shp" | cut -f1) .shp, 100000 polygons"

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
best_t=""; best_o=""; ratios=""
for i in $(seq $runs); do
  cp "$work/init.db" "$work/bench.db"
  rm -f "$work/out.gpkg"
  read -r t tk tc < <(measure trevanix "$cli" --db "$work/bench.db" import --format shp --map Bench "$work/polys.shp")
  read -r o ok oc < <(measure ogr2ogr ogr2ogr -f GPKG "$work/out.gpkg" "$work/polys.shp")
  echo "run $i: trevanix-cli import ${t}s (user+system ${tc}s, peak ${tk} kB), ogr2ogr to GPKG ${o}s (user+system ${oc}s, peak ${ok} kB)"
  ratios="$ratios $(awk "BEGIN{printf \"%.3f\", $t / $o}")"
  if [ -z "$best_t" ] || awk "BEGIN{exit !($t < $best_t)}"; then best_t=$t; best_tk=$tk; fi
  if [ -z "$best_o" ] || awk "BEGIN{exit !($o < $best_o)}"; then best_o=$o; best_ok=$ok; fi
done
tail -n +1 "$work/trevanix.out"
"$cli" --db "$work/bench.db" info | grep -E "^(objects|vertices)"
python3 -c "print('best of $runs: trevanix %.2f s (peak %.0f MB), ogr2ogr %.2f s (peak %.0f MB), trevanix / ogr2ogr = %.2f' % ($best_t, $best_tk/1024, $best_o, $best_ok/1024, $best_t/$best_o))"
python3 -c "import statistics; print('median of the per-run ratios trevanix / ogr2ogr: %.2f' % statistics.median([float(r) for r in '$ratios'.split()]))"
