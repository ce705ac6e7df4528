#!/bin/sh
# The browser page's figures, in headless Chromium: the size of the built
# folder, the time from page load to the first screen beside a plain
# canvas page's (plain_canvas.html, loaded in turn with the page), the
# speed of kalmidx's code on a kalmor.txt opened in the page, a look-up's
# time in the page (Enter to the frame that shows its entry), and the CPU
# an idle open tab takes beside a canvas redrawn once a second and an
# empty tab.  The load average is printed before and after.  Not run by
# CI.
#
#     bench/web/run.sh [SECONDS]      (idle measurement, default 30)
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_IDLE=${1:-30}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
BUILD=${KALMOR_WEB_BUILD:-$ROOT/build-web}
KALMOR_WEB_BUILD=$BUILD bash "$ROOT/web/build.sh" "$WORK/dist" >/dev/null

echo "built folder: $(du -sb "$WORK/dist" | cut -f1) bytes;" \
     "gzip -9 of each file: $(find "$WORK/dist" -type f -exec sh -c 'gzip -9c "$1" | wc -c' _ {} \; | awk '{s += $1} END {print s}') bytes"
for f in kalmor.wasm kalmor.js kalmor/kalmor.txt; do
    echo "  $f: $(wc -c <"$WORK/dist/$f") bytes, $(gzip -9c "$WORK/dist/$f" | wc -c) gzipped"
done
node "$ROOT/bench/web/web_bench.mjs" "$WORK/dist" "$WORK" "$SECONDS_IDLE"
