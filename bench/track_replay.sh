#!/usr/bin/env bash
# Records a generated drive of 10,000 fixes (5 Hz, about 2 km) into a map with
# `trevanix-cli track --replay`, a point every metre, and prints the time of the whole
# command (open the database, replay, record, save). The aim is under one second.
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
cli="$BUILD_DIR/src/app/trevanix-cli"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
log="$work/drive.nmea"
db="$work/bench.db"

python3 "$here/nmea_gen.py" 10000 "$log"
echo "log: $(wc -l <"$log") sentences, $(du -h "$log" | cut -f1)"
# A map to record into: gpsbabel's GPX of the same log, imported (the map is made with it).
gpsbabel -i nmea -f "$log" -o gpx -F "$work/drive.gpx"
"$cli" --db "$db" import --format gpx --map Bench "$work/drive.gpx" >/dev/null 2>"$work/import.log" ||
  { cat "$work/import.log"; exit 1; }

run() { "$cli" --db "$db" track --replay "$log" --map Bench --layer "Drive $1" --mode distance --interval 1; }
points=$(run check | wc -l)
echo "trevanix-cli track --replay: $((points - 1)) points recorded"

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 -n track "$cli --db $db track --replay $log --map Bench --layer Drive --mode distance --interval 1 > /dev/null"
else
  for i in 1 2 3; do
    /usr/bin/time -f "run $i: %e s, %M KiB" "$cli" --db "$db" track --replay "$log" --map Bench --layer "Drive $i" \
      --mode distance --interval 1 >/dev/null
  done
fi
