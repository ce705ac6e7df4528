#!/bin/bash
# Times kalmprep against `LC_ALL=C sort` on the same generated UTF-8 word
# lists (about 175 MB, 2 million entries, and about 1 GB) and compares
# their peak memory.
#
# usage: bench/kalmprep/run.sh [path/to/kalmprep]      (default: build/kalmprep)
# environment: KALMPREP_BENCH_DIR    folder for the cached word lists and the
#                                    outputs (default: $TMPDIR or /tmp, kalmprep-bench)
#              KALMPREP_BENCH_SIZES  list sizes in MB (default "175 1000")
#              KALMPREP_BENCH_RUNS   timed runs of each program (default 3)
# Targets: kalmprep's wall time within 1.5x that of sort, and its peak
# memory at most 1.5x the size of the input.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
kalmprep=$(realpath "${1:-$root/build/kalmprep}")
work=${KALMPREP_BENCH_DIR:-${TMPDIR:-/tmp}/kalmprep-bench}
sizes=${KALMPREP_BENCH_SIZES:-175 1000}
runs=${KALMPREP_BENCH_RUNS:-3}

[ -x "$kalmprep" ] || { echo "no kalmprep at $kalmprep: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time: apt-get install -y time" >&2; exit 1; }
mkdir -p "$work"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
best() { sort -n | head -1; }

# "seconds KiB" of one run of "$@": wall time and peak resident memory as
# /usr/bin/time reports them.  The outputs of the run before are removed
# first, outside the timing: freeing a large file's blocks is no part of
# the work being measured.
measure() {
    rm -rf "$work/out"
    mkdir -p "$work/out"
    sync
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" < /dev/null > /dev/null
    cat "$work/time.txt"
}

for mb in $sizes; do
    words=$work/words-$mb.txt
    if [ ! -f "$words" ]; then
        echo "generating a $mb MB word list in $work (once)"
        python3 "$here/make_words.py" "$words.part" "$mb"
        mv "$words.part" "$words"
    fi
    cat "$words" > /dev/null     # warm the page cache
    bytes=$(stat -c %s "$words")
    lines=$(wc -l < "$words")

    sort_t=() sort_m=() prep_t=() prep_m=()
    for i in $(seq "$runs"); do
        read -r t m < <(measure env LC_ALL=C sort "$words" -o "$work/out/sorted.txt")
        sort_t+=("$t"); sort_m+=("$m")
        read -r t m < <(measure "$kalmprep" -q "$words" -o "$work/out/kalmor/kalmor.txt" -i "$work/out/kalmor/kalmor.idx")
        prep_t+=("$t"); prep_m+=("$m")
    done
    entries=$(( $(stat -c %s "$work/out/kalmor/kalmor.idx") / 4 - 1 ))
    st=$(printf '%s\n' "${sort_t[@]}" | best); pt=$(printf '%s\n' "${prep_t[@]}" | best)
    sm=$(printf '%s\n' "${sort_m[@]}" | best); pm=$(printf '%s\n' "${prep_m[@]}" | best)
    echo "== $mb MB: $bytes bytes, $lines lines, $entries entries written"
    echo "   LC_ALL=C sort wall (s): ${sort_t[*]}   peak (KiB): ${sort_m[*]}"
    echo "   kalmprep      wall (s): ${prep_t[*]}   peak (KiB): ${prep_m[*]}"
    echo "   wall time: kalmprep $pt s / sort $st s = $(ratio "$pt" "$st")   (target <= 1.50)"
    echo "   peak memory: kalmprep $pm KiB / sort $sm KiB = $(ratio "$pm" "$sm");" \
         "kalmprep / input = $(ratio "$((pm * 1024))" "$bytes")   (target <= 1.50)"
done
rm -rf "$work/out" "$work/time.txt"
