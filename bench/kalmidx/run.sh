#!/bin/bash
# Times kalmidx against `wc -l` on generated dictionaries of 512 MiB, one
# of short lines (about 40 bytes) and one of long lines (about 400), and
# reports kalmidx's peak memory.  The old index is left in place between
# runs, as a user has it when rebuilding: kalmidx writes the new one
# beside it and renames it over the old.
#
# usage: bench/kalmidx/run.sh [path/to/kalmidx]      (default: build/kalmidx)
# environment: KALMIDX_BENCH_DIR   folder for the cached dictionaries
#                                  (default: $TMPDIR or /tmp, kalmidx-bench)
#              KALMIDX_BENCH_MIB   dictionary size in MiB (default 512)
#              KALMIDX_BENCH_RUNS  timed runs of each program (default 9)
# Target: kalmidx's median wall time within 1.25x that of wc -l on each
# text (runs interleaved, so both see the same machine), and peak memory
# of a few MiB whatever the size of the text.
set -euo pipefail
export LC_ALL=C     # kalmidx then writes its KS code messages untranscoded

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
kalmidx=$(realpath "${1:-$root/build/kalmidx}")
base=${KALMIDX_BENCH_DIR:-${TMPDIR:-/tmp}/kalmidx-bench}
mib=${KALMIDX_BENCH_MIB:-512}
runs=${KALMIDX_BENCH_RUNS:-9}

[ -x "$kalmidx" ] || { echo "no kalmidx at $kalmidx: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time: apt-get install -y time" >&2; exit 1; }

now_ns() { date +%s%N; }

# Wall seconds of one run of "$@" in folder $work, stdin empty.
wall() {
    local t0 t1
    t0=$(now_ns)
    (cd "$work" && "$@" < /dev/null > /dev/null)
    t1=$(now_ns)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }
median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }

for kind in short long; do
    work=$base/$kind
    text=$work/kalmor/kalmor.txt
    mkdir -p "$work/kalmor"
    if [ ! -f "$text" ] || [ "$(stat -c %s "$text")" -gt $((mib * 1024 * 1024)) ] ||
       [ "$(stat -c %s "$text")" -lt $((mib * 1024 * 1024 - 4096)) ]; then
        echo "generating a $mib MiB dictionary of $kind lines in $work (once)"
        python3 "$here/make_dict.py" "$text.part" "$mib" "$kind"
        mv "$text.part" "$text"
    fi
    cat "$text" > /dev/null     # warm the page cache
    (cd "$work" && "$kalmidx" < /dev/null > /dev/null)   # the old index, as a user has it
    sync

    wc_times=() ; idx_times=()
    for i in $(seq "$runs"); do
        wc_times+=("$(wall wc -l kalmor/kalmor.txt)")
        idx_times+=("$(wall "$kalmidx")")
    done
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    wc_median=$(printf '%s\n' "${wc_times[@]}" | median)
    idx_median=$(printf '%s\n' "${idx_times[@]}" | median)

    size=$(stat -c %s "$text")
    entries=$(( $(stat -c %s "$work/kalmor/kalmor.idx") / 4 ))
    lines=$(cd "$work" && wc -l < kalmor/kalmor.txt)

    # Peak memory as /usr/bin/time reports it, and the private memory
    # (anonymous pages) seen while kalmidx waits for its closing key.
    max_rss=$(cd "$work" && /usr/bin/time -f %M "$kalmidx" < /dev/null 2>&1 >/dev/null | tail -1)
    fifo=$work/keys.fifo
    rm -f "$fifo"; mkfifo "$fifo"
    (cd "$work" && exec "$kalmidx" < "$fifo" > "$work/out.txt") &
    pid=$!
    exec 3> "$fifo"
    until grep -q $'\xb4\xa9\xb8\xa3\xbc\xbc\xbf\xe4' "$work/out.txt" 2>/dev/null; do sleep 0.05; done   # the closing message
    anon=$(awk '/^RssAnon/ {print $2}' /proc/$pid/status)
    hwm=$(awk '/^VmHWM/ {print $2}' /proc/$pid/status)
    printf x >&3; exec 3>&-
    wait $pid || true
    rm -f "$fifo" "$work/out.txt"

    echo "== $kind lines: text $size bytes, $lines lines ($(( size / (lines > 0 ? lines : 1) )) bytes a line); index: $entries entries"
    echo "machine load after the runs: $load ($(nproc) processors)"
    echo "wc -l   wall (s): ${wc_times[*]}"
    echo "kalmidx wall (s): ${idx_times[*]}"
    echo "median: wc -l $wc_median s, kalmidx $idx_median s, ratio $(ratio "$idx_median" "$wc_median")"
    echo "kalmidx peak memory: max RSS $max_rss KiB; VmHWM $hwm KiB; private (RssAnon) $anon KiB"
done
