#!/usr/bin/env bash
# Regenerates the README's pictures, the viewer on the sample dictionary
# in the palmtop's LCD colours:
#   docs/screenshot.png          after F2 (Hangul) and 사전 on the 2-set keys, Enter
#   docs/screenshot-english.png  after "school" typed at start, Enter
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target screenshot sample_index >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
shot() {   # shot OUT.png KEY...
    local out=$1
    shift
    (cd "$build/sample" && "$OLDPWD/$build/tools/screenshot" "$tmp/shot.pbm" "$@")
    convert "$tmp/shot.pbm" -scale 200% +level-colors '#20281c','#b4c0a0' "$out"
    echo "$out written"
}
shot docs/screenshot.png F2 tkwjs Enter
shot docs/screenshot-english.png school Enter
