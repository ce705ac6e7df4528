#!/usr/bin/env bash
# Builds the browser page: a folder of static files (HTML, JS, WASM and
# the sample dictionary with its index) that any web server can serve.
#
#     bash web/build.sh [OUT]          (default: web/dist)
#     python3 -m http.server -d web/dist 8000     then open http://localhost:8000/
#
# Installs the packages it needs first (through sudo when not root).  The
# WebAssembly build lives in build-web/ (KALMOR_WEB_BUILD overrides),
# apart from the native builds, which never need Emscripten.  The
# sample's index is made by a native kalmidx (KALMOR_KALMIDX names a
# built one; else it is built in build-web/native/), as the page's own
# kalmidx would make it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/web/dist}
build=${KALMOR_WEB_BUILD:-$root/build-web}
. "$root/tools/deps.sh"
need_packages "${WEB_BUILD_PACKAGES[@]}"

# Debian's emcc runs its JavaScript optimiser with node, which finds the
# acorn parser only through NODE_PATH; its own emulator line asks for a
# node option that newer node no longer has.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kalmor_web
kalmidx=${KALMOR_KALMIDX:-}
if [ -z "$kalmidx" ]; then
    cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=Release -DKALMOR_TESTS=OFF >/dev/null
    cmake --build "$build/native" -j"$(nproc)" --target kalmidx
    kalmidx=$build/native/kalmidx
fi

# The folder is put together beside its place and then moved there, so a
# server never sees half of it.
mkdir -p "$(dirname "$out")"
out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
next="$out.new"
rm -rf "$next"
mkdir -p "$next/kalmor"
cp "$root"/frontends/web/page/index.html "$root"/frontends/web/page/page.js \
   "$root"/frontends/web/page/page.css "$root"/frontends/web/page/help.html "$next/"
cp "$build"/frontends/web/kalmor.js "$build"/frontends/web/kalmor.wasm "$next/"
cp "$root"/sample/kalmor/kalmor.txt "$root"/sample/kalmor/LICENSES.md "$next/kalmor/"
# kalmidx works on kalmor/ in its folder; with no keyboard it ends at
# once after writing the index.
(cd "$next" && "$kalmidx" </dev/null >/dev/null) || { echo "kalmidx could not index the sample" >&2; exit 1; }
rm -rf "$out"
mv "$next" "$out"
echo "The page is in $out"
