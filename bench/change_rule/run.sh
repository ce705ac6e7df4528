#!/bin/sh
# The frontends' change rule against a compare of the video memory, each
# look timed natively and, when Emscripten and node are installed, as the
# page's WebAssembly (the same source, built as web/build.sh builds the
# page: -O2); then, with Chromium, the idle page's main thread over
# SECONDS (page_idle.mjs).  Figures and the decision they made: README.md
# here.
#
#     bench/change_rule/run.sh [BUILD_DIR] [LOOKS] [SECONDS]   (defaults: build, 2000000, 30)
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
LOOKS=${2:-2000000}
SECONDS_IDLE=${3:-30}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
cmake --build "$BUILD" --target change_rule_bench >/dev/null
echo "native:"
"$BUILD/bench/change_rule/change_rule_bench" "$LOOKS"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if command -v em++ >/dev/null 2>&1 && command -v node >/dev/null 2>&1; then
    NODE_PATH=/usr/share/nodejs em++ -O2 -sENVIRONMENT=node -sSINGLE_FILE=1 -I"$ROOT" \
        "$HERE/change_rule_bench.cpp" -o "$WORK/change_rule_bench.js" >/dev/null 2>&1
    echo "WebAssembly (node $(node --version)):"
    node "$WORK/change_rule_bench.js" "$LOOKS"
else
    echo "WebAssembly: skipped, em++ or node is not installed"
fi
if command -v chromium >/dev/null 2>&1 && command -v em++ >/dev/null 2>&1; then
    KALMOR_WEB_BUILD=${KALMOR_WEB_BUILD:-$ROOT/build-web} bash "$ROOT/web/build.sh" "$WORK/dist" \
        >"$WORK/web-build.log" 2>&1 || { cat "$WORK/web-build.log"; exit 1; }
    node "$HERE/page_idle.mjs" "$WORK/dist" "$WORK" "$SECONDS_IDLE"
else
    echo "idle page: skipped, Chromium or em++ is not installed"
fi
