#!/bin/sh
# CPU used by an idle kalmor waiting for a key: in its window under Xvfb,
# and in a terminal (tmux).  Each run starts kalmor on a small dictionary,
# lets it settle, then reads its user + system time from /proc/<pid>/stat
# over SECONDS seconds of wall time and prints the share of one core.
# Target: under 2% for each.
#
#     bench/idle_cpu/run.sh [BUILD_DIR] [SECONDS]     (defaults: build, 10)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" 2>/dev/null && pwd) || { echo "no build folder ${1:-$ROOT/build}"; exit 1; }
SECONDS_IDLE=${2:-10}
KALMOR=$BUILD/kalmor
[ -x "$KALMOR" ] || { echo "no $KALMOR: build first"; exit 1; }

WORK=$(mktemp -d)
python3 "$ROOT/tests/frontends/make_fixture.py" "$WORK" || exit 1
TICKS=$(getconf CLK_TCK)

# Prints the CPU share of process $1 over SECONDS_IDLE seconds.
measure() {
    kill -0 "$1" 2>/dev/null || { echo "kalmor did not start"; return; }
    t0=$(awk '{print $14 + $15}' "/proc/$1/stat")
    w0=$(date +%s.%N)
    sleep "$SECONDS_IDLE"
    t1=$(awk '{print $14 + $15}' "/proc/$1/stat")
    w1=$(date +%s.%N)
    echo "$t0 $t1 $w0 $w1 $TICKS" | awk '{printf "%.2f%% of a core (%d ticks in %.1f s)\n", 100 * ($2 - $1) / $5 / ($4 - $3), $2 - $1, $4 - $3}'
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
    printf 'window (Xvfb):   '
    measure "$window_pid"
else
    echo "window: skipped, Xvfb is not installed"
fi

if command -v tmux >/dev/null 2>&1; then
    LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
        "cd '$WORK' && unset DISPLAY WAYLAND_DISPLAY && LC_ALL=C.UTF-8 exec '$KALMOR'"
    sleep 3
    pane_pid=$(tmux -L "$socket" display -p '#{pane_pid}')
    printf 'terminal (tmux): '
    measure "$pane_pid"
else
    echo "terminal: skipped, tmux is not installed"
fi
