#!/bin/bash
# The disk reads of the viewer's look-ups on a cold page cache: builds a
# large dictionary once (a generated word list of COLD_LOOKUP_MB MB through
# kalmprep, kept in its folder), then runs cold_lookup_bench in that
# folder, which evicts both files before each round and reads
# /proc/self/io around the open and around each look-up (README.md).
#
# usage: bench/cold_lookup/run.sh [BUILD_DIR]          (default: build)
# environment: COLD_LOOKUP_DIR      folder of the dictionary (default:
#                                   BUILD_DIR/bench/cold_lookup/work); it must
#                                   be on a disk, not tmpfs
#              COLD_LOOKUP_MB       size of the word list in MB (default 1300:
#                                   a text of about 880 MB)
#              COLD_LOOKUP_LOOKUPS  look-ups a round (default 30)
#              COLD_LOOKUP_ROUNDS   rounds, each on evicted files (default 5)
# Target: at most 1 MiB read from disk per look-up.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${COLD_LOOKUP_DIR:-$build/bench/cold_lookup/work}
mb=${COLD_LOOKUP_MB:-1300}
lookups=${COLD_LOOKUP_LOOKUPS:-30}
rounds=${COLD_LOOKUP_ROUNDS:-5}

cmake --build "$build" --target kalmprep cold_lookup_bench >/dev/null
mkdir -p "$work"
echo "folder: $work ($(stat -f -c %T "$work"))"
if [ "$(cat "$work/made-of-mb" 2>/dev/null)" != "$mb" ] || [ ! -f "$work/kalmor/kalmor.idx" ]; then
    echo "generating a $mb MB word list and its dictionary in $work (once)"
    rm -f "$work/made-of-mb"
    python3 "$root/bench/kalmprep/make_words.py" "$work/words.txt" "$mb"
    "$build/kalmprep" -q "$work/words.txt" --dict "$work"
    rm -f "$work/words.txt"
    echo "$mb" > "$work/made-of-mb"
fi
cd "$work" && "$build/bench/cold_lookup/cold_lookup_bench" -n "$lookups" -r "$rounds"
