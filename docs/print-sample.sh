#!/bin/sh
# Prints docs/print-layout.pdf and its preview docs/print-layout.png: builds the sample farm and
# its print layout in a scratch database, prints the layout with trevanix-cli and draws the
# PDF's page with poppler's pdftoppm. Usage: docs/print-sample.sh BUILD_DIR
set -eu
build=${1:?usage: docs/print-sample.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
"$build/tests/app/trevanix_print_sample" "$tmp/sample.db"
"$build/src/app/trevanix-cli" --db "$tmp/sample.db" print --layout "Glenrock layout" --border \
  --out "$here/print-layout.pdf"
pdftoppm -r 72 -png -singlefile "$here/print-layout.pdf" "$here/print-layout"
