#!/bin/sh
# Draws docs/sample-farm.png: builds the sample farm in a scratch database and renders it with
# trevanix-cli. Usage: docs/render-sample.sh BUILD_DIR
set -eu
build=${1:?usage: docs/render-sample.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
"$build/tests/render/trevanix_sample_farm" "$tmp/sample.db"
"$build/src/app/trevanix-cli" --db "$tmp/sample.db" render --map "Glenrock Sample" \
  --extent 499950,6100790,501010,6099990 --size 1061x801 --out "$here/sample-farm.png"
