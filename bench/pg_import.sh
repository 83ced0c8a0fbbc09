#!/usr/bin/env bash
# The shared mapping database on a PostgreSQL server: the peer data set's 100,000 farm polygons
# (without text fields) brought into a database on a private server (initdb and pg_ctl in a
# temporary folder, a Unix socket only), by trevanix-cli against `ogr2ogr -f PostgreSQL` into
# the same server. trevanix-cli reaches the server by importing into a mapping file and copying
# every table to the server (`copy --to`); both steps are timed and their sum is compared
# (target: at most 2x ogr2ogr). Runs alternate the two tools; the median of the per-run ratios
# is printed. The render from the server is not built yet, and the script says so.
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
cli="$BUILD_DIR/src/app/trevanix-cli"
here="$(cd "$(dirname "$0")" && pwd)"
data="$(bash "$here/peer_data.sh")"
shp="$data/farms_geom.shp"
runs="${RUNS:-3}"

bin=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bin="$d"; break; fi
done
[ -n "$bin" ] || { echo "PostgreSQL server programs not installed (scripts/setup)" >&2; exit 1; }

work="$(mktemp -d)"
as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
cleanup() {
  as_server "$bin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
[ "$(id -u)" -eq 0 ] && chown postgres "$work"
as_server "$bin/initdb" -D "$work/pg" -A trust -U postgres -E UTF8 --locale=C.UTF-8 --no-sync >/dev/null
as_server "$bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w -o "-c listen_addresses='' -k $work" start >/dev/null
psql_() { "$bin/psql" -X -q -h "$work" -U postgres "$@"; }

export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$work/files"
echo "shapefile: $(du -h "$shp" | cut -f1) .shp, $(ogrinfo -so -al "$shp" | awk -F': ' '/Feature Count/ {print $2}') polygons; server $("$bin/postgres" --version)"

measure() {  # name, then the command; prints "seconds peak-kB"
  local name="$1"; shift
  /usr/bin/time -v "$@" >"$work/$name.out" 2>"$work/$name.time" || { cat "$work/$name.time" >&2; exit 1; }
  local s kb
  s=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,a,":"); t=0; for(i=1;i<=n;i++) t=t*60+a[i]; print t}' "$work/$name.time")
  kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
  echo "$s $kb"
}

ratios=""
for i in $(seq "$runs"); do
  psql_ -d postgres -c "CREATE DATABASE t$i" -c "CREATE DATABASE o$i"
  psql_ -d "o$i" -c "CREATE EXTENSION postgis"
  rm -f "$work/files/bench.db"
  read -r imp impk < <(measure import "$cli" --db "$work/files/bench.db" import --format shp --map Bench "$shp")
  read -r cp cpk < <(measure copy "$cli" --db "$work/files/bench.db" copy --to "host=$work dbname=t$i user=postgres")
  read -r o ok < <(measure ogr2ogr ogr2ogr -f PostgreSQL "PG:host=$work dbname=o$i user=postgres" "$shp")
  t=$(awk "BEGIN{printf \"%.2f\", $imp + $cp}")
  echo "run $i: trevanix-cli ${t}s (import to file ${imp}s peak ${impk} kB, copy to server ${cp}s peak ${cpk} kB), ogr2ogr -f PostgreSQL ${o}s (peak ${ok} kB)"
  ratios="$ratios $(awk "BEGIN{printf \"%.3f\", $t / $o}")"
done
echo "rows on the server: objects $(psql_ -d t1 -At -c 'SELECT COUNT(*) FROM objects'), vertex rows $(psql_ -d t1 -At -c 'SELECT COUNT(*) FROM points3d'); ogr2ogr features $(psql_ -d o1 -At -c 'SELECT COUNT(*) FROM farms_geom')"
python3 -c "import statistics as s; print('median of the per-run ratios trevanix / ogr2ogr: time %.2f (target <= 2.00)' % s.median([float(r) for r in '$ratios'.split()]))"
echo "render from PostgreSQL against SQLite: Not available yet: maps are not read from a PostgreSQL database"
