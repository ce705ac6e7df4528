#!/bin/bash
# Times kalmidx against `wc -l` on a generated dictionary of about 1 GiB
# and reports kalmidx's peak memory.
#
# usage: bench/kalmidx/run.sh [path/to/kalmidx]      (default: build/kalmidx)
# environment: KALMIDX_BENCH_DIR   folder for the cached dictionary
#                                  (default: $TMPDIR or /tmp, kalmidx-bench)
#              KALMIDX_BENCH_MIB   dictionary size in MiB (default 1024)
#              KALMIDX_BENCH_RUNS  timed runs of each program (default 7)
# Target: kalmidx's wall time within 1.5x that of wc -l, and peak memory
# of a few MiB whatever the size of the text.
set -euo pipefail
export LC_ALL=C     # kalmidx then writes its KS code messages untranscoded

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
kalmidx=$(realpath "${1:-$root/build/kalmidx}")
work=${KALMIDX_BENCH_DIR:-${TMPDIR:-/tmp}/kalmidx-bench}
mib=${KALMIDX_BENCH_MIB:-1024}
runs=${KALMIDX_BENCH_RUNS:-7}
text=$work/kalmor/kalmor.txt

[ -x "$kalmidx" ] || { echo "no kalmidx at $kalmidx: build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time: apt-get install -y time" >&2; exit 1; }

mkdir -p "$work/kalmor"
if [ ! -f "$text" ] || [ "$(stat -c %s "$text")" -ne $((mib * 1024 * 1024)) ]; then
    echo "generating a $mib MiB dictionary in $work (once)"
    python3 "$here/make_dict.py" "$text.part" "$mib"
    mv "$text.part" "$text"
fi
cat "$text" > /dev/null     # warm the page cache

now_ns() { date +%s%N; }

# Wall seconds of one run of "$@" in the dictionary folder, stdin empty.
# The index of the run before is removed first: emptying a large file
# makes the file system free its blocks, which can cost as much as the
# whole run and is not the work being measured.
wall() {
    local t0 t1
    rm -f "$work/kalmor/kalmor.idx"
    sync
    t0=$(now_ns)
    (cd "$work" && "$@" < /dev/null > /dev/null)
    t1=$(now_ns)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'; }

# The smallest of the runs: the least disturbed one.
best() { sort -n | head -1; }

wc_times=() ; idx_times=()
for i in $(seq "$runs"); do
    wc_times+=("$(wall wc -l kalmor/kalmor.txt)")
    idx_times+=("$(wall "$kalmidx")")
done
wc_best=$(printf '%s\n' "${wc_times[@]}" | best)
idx_best=$(printf '%s\n' "${idx_times[@]}" | best)
wc_median=$(printf '%s\n' "${wc_times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
idx_median=$(printf '%s\n' "${idx_times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")

size=$(stat -c %s "$text")
entries=$(( $(stat -c %s "$work/kalmor/kalmor.idx") / 4 ))
lines=$(cd "$work" && wc -l < kalmor/kalmor.txt)

# Peak memory as /usr/bin/time reports it (resident set, which counts the
# pages of the text file mapped for reading), and the private memory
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

echo "text: $size bytes, $lines lines; index: $entries entries"
echo "wc -l   wall (s): ${wc_times[*]}"
echo "kalmidx wall (s): ${idx_times[*]}"
echo "best:   wc -l $wc_best s, kalmidx $idx_best s, ratio $(ratio "$idx_best" "$wc_best")"
echo "median: wc -l $wc_median s, kalmidx $idx_median s, ratio $(ratio "$idx_median" "$wc_median")"
echo "kalmidx peak memory: max RSS $max_rss KiB (/usr/bin/time, counts mapped text pages); VmHWM $hwm KiB; private (RssAnon) $anon KiB"
