#!/bin/bash
# Times kalmprep against `LC_ALL=C sort` on the same word lists, side by
# side: generated UTF-8 word lists (1 MB, about 175 MB with 2 million
# entries, about 1 GB) and Debian's Korean spelling list (2.9 MB, package
# hunspell-ko) when it is installed; and compares their peak memory.
# The programs take turns in every round, so a change of load falls on
# all alike; the load is printed before and after each list.  Each
# OTHER_KALMPREP given (an older build, say) is timed beside the first in
# every round, so that a change is measured in one run.
#
# usage: bench/kalmprep/run.sh [KALMPREP [OTHER_KALMPREP...]]   (default: build/kalmprep)
# environment: KALMPREP_BENCH_DIR    folder for the cached word lists and the
#                                    outputs (default: $TMPDIR or /tmp, kalmprep-bench)
#              KALMPREP_BENCH_SIZES  generated list sizes in MB (default "1 175 1000")
#              KALMPREP_BENCH_LISTS  other word lists (default: the Korean spelling
#                                    list, /usr/share/hunspell/ko.dic, if installed)
#              KALMPREP_BENCH_RUNS   timed rounds for a list of 100 MB or more
#                                    (default 3; smaller lists take 21)
# Targets: kalmprep's wall time (the median) within 1.5x that of sort at
# every size, and its peak memory at most 1.5x the size of the input.
# kalmprep's time includes making both files durable (four fsyncs); sort's
# writes its output without.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
kalmpreps=()
for p in "${@:-$root/build/kalmprep}"; do
    [ -x "$p" ] || { echo "no kalmprep at $p: build it first" >&2; exit 1; }
    kalmpreps+=("$(realpath "$p")")
done
work=${KALMPREP_BENCH_DIR:-${TMPDIR:-/tmp}/kalmprep-bench}
sizes=${KALMPREP_BENCH_SIZES-1 175 1000}
spelling=/usr/share/hunspell/ko.dic
lists=${KALMPREP_BENCH_LISTS-$([ -f "$spelling" ] && echo "$spelling" || true)}
large_runs=${KALMPREP_BENCH_RUNS:-3}

[ -x /usr/bin/time ] || { echo "needs /usr/bin/time: apt-get install -y time" >&2; exit 1; }
mkdir -p "$work"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
least() { sort -n | head -1; }
most() { sort -n | tail -1; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# "milliseconds KiB" of one run of "$@": wall time (bash's clock around
# the run, the same for every program) and peak resident memory as
# /usr/bin/time reports it.  The outputs of the run before are removed
# first, outside the timing: freeing a large file's blocks is no part of
# the work being measured.
measure() {
    rm -rf "$work/out"
    mkdir -p "$work/out"
    sync
    local t0=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/time.txt" "$@" < /dev/null > /dev/null 2>&1 || true
    local t1=$EPOCHREALTIME
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", (b - a) * 1000 }') $(tail -1 "$work/time.txt")"
}

# Times sort and every kalmprep on the word list at $1, named $2.
compare() {
    local words=$1 name=$2
    cat "$words" > /dev/null     # warm the page cache
    local bytes lines runs
    bytes=$(stat -c %s "$words")
    lines=$(wc -l < "$words")
    runs=$large_runs
    [ "$bytes" -lt 100000000 ] && runs=21
    local n=${#kalmpreps[@]} k
    local -a times mems
    for k in $(seq 0 "$n"); do times[$k]=""; mems[$k]=""; done
    echo "== $name: $bytes bytes, $lines lines; $runs rounds; load before: $(load)"
    for _ in $(seq "$runs"); do
        read -r t m < <(measure env LC_ALL=C sort "$words" -o "$work/out/sorted.txt")
        times[0]+="$t "; mems[0]+="$m "
        for k in $(seq 1 "$n"); do
            read -r t m < <(measure "${kalmpreps[$((k - 1))]}" -q "$words" -o "$work/out/kalmor/kalmor.txt" \
                -i "$work/out/kalmor/kalmor.idx")
            times[$k]+="$t "; mems[$k]+="$m "
        done
    done
    local entries=$(( $(stat -c %s "$work/out/kalmor/kalmor.idx") / 4 ))  # one offset a line
    local st sm label pt pm
    st=$(printf '%s\n' ${times[0]} | median); sm=$(printf '%s\n' ${mems[0]} | least)
    echo "   $entries entries written"
    printf '   %-40s median %8.2f ms  min %8.2f  max %8.2f   peak %8d KiB\n' "LC_ALL=C sort" "$st" \
        "$(printf '%s\n' ${times[0]} | least)" "$(printf '%s\n' ${times[0]} | most)" "$sm"
    for k in $(seq 1 "$n"); do
        label=${kalmpreps[$((k - 1))]}
        pt=$(printf '%s\n' ${times[$k]} | median); pm=$(printf '%s\n' ${mems[$k]} | least)
        printf '   %-40s median %8.2f ms  min %8.2f  max %8.2f   peak %8d KiB\n' "$label" "$pt" \
            "$(printf '%s\n' ${times[$k]} | least)" "$(printf '%s\n' ${times[$k]} | most)" "$pm"
        echo "      wall time / sort = $(ratio "$pt" "$st") (target <= 1.50);" \
             "peak / sort = $(ratio "$pm" "$sm"); peak / input = $(ratio "$((pm * 1024))" "$bytes") (target <= 1.50)"
    done
    echo "   load after: $(load)"
}

for mb in $sizes; do
    words=$work/words-$mb.txt
    if [ ! -f "$words" ]; then
        echo "generating a $mb MB word list in $work (once)"
        python3 "$here/make_words.py" "$words.part" "$mb"
        mv "$words.part" "$words"
    fi
    compare "$words" "$mb MB generated"
done
for list in $lists; do
    compare "$list" "$list"
done
rm -rf "$work/out" "$work/time.txt"
