#!/usr/bin/env bash
# Replays a generated NMEA log of 200,000 fixes with `trevanix-cli nmea --replay` and with
# gpsbabel (NMEA in, GPX to /dev/null), and prints both times and their ratio.
set -euo pipefail
: "${BUILD_DIR:?BUILD_DIR must name the release build directory}"
cli="$BUILD_DIR/src/app/trevanix-cli"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
log="$work/fixes.nmea"

python3 "$here/nmea_gen.py" 200000 "$log"
echo "log: $(wc -l <"$log") sentences, $(du -h "$log" | cut -f1)"
lines=$("$cli" nmea --replay "$log" | wc -l)
echo "trevanix-cli nmea --replay: $((lines - 1)) fix lines"

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 5 --export-json "$work/h.json" \
    -n trevanix "$cli nmea --replay $log > /dev/null" \
    -n gpsbabel "gpsbabel -i nmea -f $log -o gpx -F /dev/null"
  python3 - "$work/h.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print("mean: trevanix %.3f s, gpsbabel %.3f s, gpsbabel / trevanix = %.1f x" % (r["trevanix"], r["gpsbabel"], r["gpsbabel"] / r["trevanix"]))
PY
else
  t() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
  a=$(t "$cli" nmea --replay "$log")
  b=$(t gpsbabel -i nmea -f "$log" -o gpx -F /dev/null)
  python3 -c "print('trevanix %s s, gpsbabel %s s, gpsbabel / trevanix = %.1f x' % ($a, $b, $b / $a))"
fi
