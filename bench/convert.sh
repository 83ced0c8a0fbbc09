#!/usr/bin/env bash
# trevanix-cli convert against cs2cs: 1,000,000 GDA94 positions to MGA94 zone 55.
set -euo pipefail
cli="$BUILD_DIR/src/app/trevanix-cli"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
awk 'BEGIN { srand(42); for (i = 0; i < 1000000; i++) printf "%.9f %.9f\n", 144 + 6 * rand(), -28 - 11 * rand() }' > "$tmp/in.txt"

time_of() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }
ours=$(time_of "$cli" convert --from GDA94 --to MGA94 "$tmp/in.txt")
theirs=$(time_of cs2cs -f %.3f +proj=longlat +ellps=GRS80 +to +proj=utm +zone=55 +south +ellps=GRS80 "$tmp/in.txt")
t_ours=${ours% *}; t_theirs=${theirs% *}
echo "convert 1,000,000 GDA94 -> MGA94: trevanix-cli ${t_ours}s (peak ${ours#* } KB), cs2cs ${t_theirs}s (peak ${theirs#* } KB)"
awk -v a="$t_ours" -v b="$t_theirs" 'BEGIN { if (a > 0) printf "ratio cs2cs/trevanix-cli: %.2f (above 1 means trevanix-cli is faster)\n", b / a }'
# same answers: compare the first lines
"$cli" convert --from GDA94 --to MGA94 "$tmp/in.txt" | head -3
cs2cs -f %.3f +proj=longlat +ellps=GRS80 +to +proj=utm +zone=55 +south +ellps=GRS80 "$tmp/in.txt" | head -3
