#!/bin/sh
# The browser page end to end: builds it (web/build.sh) into WORK, then
# drives it in headless Chromium (page_test.mjs).
#
#     page_test.sh SOURCE_DIR WORK REFERENCE KALMIDX KALMPREP
#
# Exits 0 when every check passed, 1 when one failed, 77 (skipped) when
# Emscripten, node or Chromium is not installed (test.sh installs them).
set -u
SRC=$(cd "$1" && pwd)
WORK=$2
REFERENCE=$3
KALMIDX=$4
KALMPREP=$5

for tool in emcc node chromium python3; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "SKIP: $tool is not installed (tools/deps.sh lists the web packages; test.sh installs them)"
        exit 77
    }
done
[ -d /usr/share/nodejs/acorn ] || { echo "SKIP: node-acorn is not installed"; exit 77; }

rm -rf "$WORK"
mkdir -p "$WORK/run"
WORK=$(cd "$WORK" && pwd)
# The WebAssembly build is kept beside WORK so that a second run only
# compiles what changed.
KALMOR_WEB_BUILD="$WORK/../web-build" bash "$SRC/web/build.sh" "$WORK/dist" >"$WORK/build.log" 2>&1 || {
    echo "FAIL: web/build.sh"
    tail -n 40 "$WORK/build.log"
    exit 1
}
# Chromium keeps its profile in the run's folder (--user-data-dir), and
# its crash reports, dconf's socket and its temporary files there too.
. "$SRC/tests/support/own_home.sh"
own_home "$WORK/own" || exit 1
exec node "$SRC/tests/web/page_test.mjs" "$WORK/dist" "$WORK/run" "$(command -v chromium)" \
    "$REFERENCE" "$KALMIDX" "$KALMPREP" "$SRC/tests/frontends/make_fixture.py"
