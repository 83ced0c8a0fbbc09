#!/usr/bin/env bash
# The whole restore as a user runs it: trevanix-cli restore of the backups of databases of
# 10,000 and 100,000 polygons of 26 vertices (260,000 and 2.6 million vertices), each into a
# database that holds the same data already (so the previous file is kept as .bak too).
# Prints the wall time and the peak memory of each run; the goal for 100,000 polygons is
# under 20 s, and the peak should not grow with the document (it is read line by line).
set -euo pipefail
BUILD_DIR="${BUILD_DIR:-$PWD/build/release}"
CLI="$BUILD_DIR/src/app/trevanix-cli"
GEN="$BUILD_DIR/bench/backup_gen"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TMPDIR="$work"

printf 'polygons\tvertices\tdocument_MB\tarchive_MB\tseconds\tpeak_MB\trecords\n'
for n in 10000 100000; do
  db="$work/farm-$n.db"
  "$GEN" "$db" "$n" 26
  "$CLI" --db "$db" backup --out "$work/farm-$n.zip" >"$work/backup"
  IFS=$'\t' read -r _ _ doc arc _ < <(tail -n 1 "$work/backup")
  /usr/bin/time -f '%e %M' -o "$work/time" "$CLI" --db "$db" restore "$work/farm-$n.zip" >"$work/out" 2>/dev/null
  read -r seconds kb <"$work/time"
  IFS=$'\t' read -r _ records _ < <(tail -n 1 "$work/out")
  awk -v n="$n" -v s="$seconds" -v kb="$kb" -v doc="$doc" -v arc="$arc" -v r="$records" \
    'BEGIN { printf "%d\t%d\t%.1f\t%.1f\t%s\t%.1f\t%s\n", n, n * 26, doc / 1e6, arc / 1e6, s, kb / 1024, r }'
  rm -f "$db" "$db.bak" "$work/farm-$n.zip"
done
