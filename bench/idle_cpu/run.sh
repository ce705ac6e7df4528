#!/bin/sh
# CPU used by an idle kalmor waiting for a key: in its window under Xvfb,
# and in a terminal (tmux).  Each run starts kalmor on a small dictionary,
# lets it settle, then over ROUNDS windows of SECONDS seconds of wall time
# reads its user + system time from /proc/<pid>/stat and its context
# switches from /proc/<pid>/task/*/status, and prints for each window the
# share of one core and the wake-ups per second (the times the process
# was scheduled: every switch away from it ends one), then their medians.
# Last, the start-up to the first screen in a terminal beside less
# (bench/start_up/first_screen.py).
# Target: under 0.3% of a core for each.
#
#     bench/idle_cpu/run.sh [BUILD_DIR] [SECONDS] [ROUNDS]   (defaults: build, 10, 3)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" 2>/dev/null && pwd) || { echo "no build folder ${1:-$ROOT/build}"; exit 1; }
SECONDS_IDLE=${2:-10}
ROUNDS=${3:-3}
KALMOR=$BUILD/kalmor
[ -x "$KALMOR" ] || { echo "no $KALMOR: build first"; exit 1; }

WORK=$(mktemp -d)
python3 "$ROOT/tests/frontends/make_fixture.py" "$WORK" || exit 1
TICKS=$(getconf CLK_TCK)

# CPU time of every thread of process $1 so far, in nanoseconds: the
# scheduler's own count where the kernel has it (exact to the
# nanosecond), else user + system ticks (10 ms each).
cpu_ns() {
    if [ -r "/proc/$1/schedstat" ]; then
        cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%.0f\n", n}'
    else
        awk -v t="$TICKS" '{printf "%.0f\n", ($14 + $15) * 1e9 / t}' "/proc/$1/stat"
    fi
}

# Context switches of every thread of process $1 so far.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {n += $2} END {print n + 0}'
}

# Prints the CPU share and the wake-ups per second of process $1 over
# ROUNDS windows of SECONDS_IDLE seconds, then the median of each.
measure() {
    kill -0 "$1" 2>/dev/null || { echo "kalmor did not start"; return; }
    rounds=""
    r=0
    while [ $r -lt "$ROUNDS" ]; do
        t0=$(cpu_ns "$1")
        s0=$(switches "$1")
        w0=$(date +%s.%N)
        sleep "$SECONDS_IDLE"
        t1=$(cpu_ns "$1")
        s1=$(switches "$1")
        w1=$(date +%s.%N)
        line=$(echo "$t0 $t1 $s0 $s1 $w0 $w1" |
            awk '{w = $6 - $5; printf "%.3f %.1f %.1f %.1f", 100 * ($2 - $1) / 1e9 / w, ($4 - $3) / w, ($2 - $1) / 1e6, w}')
        rounds="$rounds$line
"
        echo "$line" | awk '{printf "\n    %.3f%% of a core, %6.1f wake-ups/s (%.1f ms of CPU in %.1f s)", $1, $2, $3, $4}'
        r=$((r + 1))
    done
    printf '%s' "$rounds" | sort -n -k1,1 | awk '{c[NR] = $1} END {printf "\n    median %.3f%% of a core", c[int((NR + 1) / 2)]}'
    printf '%s' "$rounds" | sort -n -k2,2 | awk '{w[NR] = $2} END {printf ", median %.1f wake-ups/s\n", w[int((NR + 1) / 2)]}'
}

xvfb_pid=
window_pid=
socket="kalmor-idle-bench-$$"
cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    tmux -L "$socket" kill-server 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

if command -v Xvfb >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
    xvfb_pid=$!
    i=0
    while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    (cd "$WORK" && DISPLAY=:$(cat "$WORK/display") exec "$KALMOR" </dev/null >/dev/null 2>&1) &
    window_pid=$!
    sleep 3
    printf 'window (Xvfb):'
    measure "$window_pid"
else
    echo "window: skipped, Xvfb is not installed"
fi

if command -v tmux >/dev/null 2>&1; then
    LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
        "cd '$WORK' && unset DISPLAY WAYLAND_DISPLAY && LC_ALL=C.UTF-8 exec '$KALMOR'"
    sleep 3
    pane_pid=$(tmux -L "$socket" display -p '#{pane_pid}')
    printf 'terminal (tmux):'
    measure "$pane_pid"
else
    echo "terminal: skipped, tmux is not installed"
fi

if command -v python3 >/dev/null 2>&1; then
    python3 "$HERE/../start_up/first_screen.py" --runs 11 "$WORK" "$KALMOR"
fi
