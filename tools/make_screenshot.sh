#!/usr/bin/env bash
# Regenerates docs/screenshot.png: the viewer on the sample dictionary
# after a scripted look-up of 사전, in the palmtop's LCD colours.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target screenshot kalmidx >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/kalmor"
cp sample/kalmor/kalmor.txt "$tmp/kalmor/"
(cd "$tmp" && "$OLDPWD/$build/kalmidx" </dev/null >/dev/null)
# F2 (Hangul), then 사전 on the 2-set keys, Enter.
(cd "$tmp" && "$OLDPWD/$build/tools/screenshot" "$tmp/shot.pbm" F2 tkwjs Enter)
convert "$tmp/shot.pbm" -scale 200% +level-colors '#20281c','#b4c0a0' docs/screenshot.png
echo "docs/screenshot.png written"
