#!/usr/bin/env bash
# The whole backup as a user runs it: trevanix-cli backup of databases of 10,000 and 100,000
# polygons of 26 vertices (260,000 and 2.6 million vertices), with and without --verify.
# Prints the wall time and the peak memory of each run; the peak should not grow with the
# database (the document is streamed into the archive, never held whole).
set -euo pipefail
BUILD_DIR="${BUILD_DIR:-$PWD/build/release}"
CLI="$BUILD_DIR/src/app/trevanix-cli"
GEN="$BUILD_DIR/bench/backup_gen"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

printf 'polygons\tvertices\tverify\tseconds\tpeak_MB\tdocument_MB\tarchive_MB\n'
for n in 10000 100000; do
  db="$work/farm-$n.db"
  "$GEN" "$db" "$n" 26
  for verify in "" "--verify"; do
    rm -f "$work/out.zip"
    /usr/bin/time -f '%e %M' -o "$work/time" "$CLI" --db "$db" backup --out "$work/out.zip" $verify >"$work/out"
    read -r seconds kb <"$work/time"
    IFS=$'\t' read -r _ _ doc arc _ < <(tail -n 1 "$work/out")
    awk -v n="$n" -v v="${verify:-no}" -v s="$seconds" -v kb="$kb" -v doc="$doc" -v arc="$arc" \
      'BEGIN { printf "%d\t%d\t%s\t%s\t%.1f\t%.1f\t%.1f\n", n, n * 26, v, s, kb / 1024, doc / 1e6, arc / 1e6 }'
  done
done
