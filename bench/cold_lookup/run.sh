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
#              COLD_LOOKUP_PASSES   timed passes of kalmidx and of wc -l over
#                                   the evicted text (default 7)
# Target: at most 1 MiB read from disk per look-up; kalmidx's pass over the
# evicted text as fast as before the look-ups' advice.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${COLD_LOOKUP_DIR:-$build/bench/cold_lookup/work}
mb=${COLD_LOOKUP_MB:-1300}
lookups=${COLD_LOOKUP_LOOKUPS:-30}
rounds=${COLD_LOOKUP_ROUNDS:-5}

cmake --build "$build" --target kalmprep kalmidx cold_lookup_bench >/dev/null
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
cd "$work"
"$build/bench/cold_lookup/cold_lookup_bench" -n "$lookups" -r "$rounds"

# A pass over the same text evicted: kalmidx beside wc -l, interleaved, so
# that the advice the look-ups get is seen to leave the pass as fast.
evict() {
    python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)' "$1"
}
now_ns() { date +%s%N; }
cold_ms() {
    evict kalmor/kalmor.txt
    local t0 t1
    t0=$(now_ns)
    "$@" < /dev/null > /dev/null
    t1=$(now_ns)
    echo $(( (t1 - t0) / 1000000 ))
}
median() { sort -n | sed -n "$(( (passes + 1) / 2 ))p"; }
passes=${COLD_LOOKUP_PASSES:-7}
wc_ms=(); idx_ms=()
for i in $(seq "$passes"); do
    wc_ms+=("$(cold_ms wc -l kalmor/kalmor.txt)")
    idx_ms+=("$(cold_ms "$build/kalmidx")")
done
wc_median=$(printf '%s\n' "${wc_ms[@]}" | median)
idx_median=$(printf '%s\n' "${idx_ms[@]}" | median)
echo "pass over the evicted text ($passes each, load $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  wc -l   ms: ${wc_ms[*]}"
echo "  kalmidx ms: ${idx_ms[*]}"
echo "  median: wc -l $wc_median ms, kalmidx $idx_median ms, ratio $(awk -v a="$idx_median" -v b="$wc_median" 'BEGIN { printf "%.2f", a / b }')"
