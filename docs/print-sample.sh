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
# Logo 1 of a new layout, from the user's data folder.
mkdir -p "$tmp/data/Tallorin/Mapping"
cat > "$tmp/data/Tallorin/Mapping/company.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="280" height="120" viewBox="0 0 280 120">
  <rect x="4" y="4" width="272" height="112" rx="14" fill="#2f6b2f"/>
  <path d="M24 96 L70 30 L116 96 Z" fill="#e8d27a"/>
  <text x="128" y="62" font-family="Liberation Sans" font-size="30" font-weight="bold" fill="#ffffff">Glenrock</text>
  <text x="128" y="94" font-family="Liberation Sans" font-size="22" fill="#ffffff">Pastoral</text>
</svg>
SVG
"$build/tests/app/trevanix_print_sample" "$tmp/sample.db"
"$build/src/app/trevanix-cli" --db "$tmp/sample.db" print --layout "Glenrock layout" --border \
  --out "$here/print-layout.pdf"
pdftoppm -r 72 -png -singlefile "$here/print-layout.pdf" "$here/print-layout"
