#!/bin/sh
# kalmor in its window: the built program runs under Xvfb, keys are typed
# with xdotool, and the window is captured and compared pixel for pixel
# with the screen the viewer draws for the same keys on a scripted
# keyboard (frontend_reference_screen).
#
#     window_test.sh KALMOR REFERENCE_PROGRAM SOURCE_DIR WORK_DIR
#
# Exits 0 when every check passed, 1 when one failed, 77 (skipped) when
# Xvfb, xdotool, ImageMagick's import or python3 is missing.
set -u
# Absolute paths: the runs below change directory.
absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
KALMOR=$(absolute "$1")
REFERENCE=$(absolute "$2")
SRC=$(cd "$3" && pwd)
WORK=$4

for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

# In a sanitizer build, leaks of the system libraries are not ours.
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$SRC/lsan_suppressions.txt:print_suppressions=0"
export LSAN_OPTIONS

rm -rf "$WORK"
mkdir -p "$WORK/dict"
WORK=$(cd "$WORK" && pwd)
python3 "$SRC/make_fixture.py" "$WORK/dict" || exit 1

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A private display, numbered by Xvfb itself, of the size given.
xvfb_pid=
kalmor_pid=
cleanup() {
    [ -n "$kalmor_pid" ] && kill "$kalmor_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT INT TERM
start_display() {
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    xvfb_pid=$!
    i=0
    while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    [ -s "$WORK/display" ] || { echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
    DISPLAY=:$(cat "$WORK/display")
    export DISPLAY
}
unset WAYLAND_DISPLAY
# Big enough for the 2x window in both shapes.
start_display 1600x1200

# Starts kalmor in the fixture folder (input from nowhere: the window is
# the keyboard) and waits for its window.
window=
start() {
    (cd "$WORK/dict" && exec "$KALMOR" </dev/null >"$WORK/kalmor.out" 2>"$WORK/kalmor.err") &
    kalmor_pid=$!
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^kalmor$' | head -n 1)
    if [ -z "$window" ]; then
        fail "no kalmor window"
        cat "$WORK/kalmor.out" "$WORK/kalmor.err"
        exit 1
    fi
    # Top left, so that the window stays on the screen when F12 makes it
    # taller (there is no window manager to move it).
    xdotool windowmove --sync "$window" 0 0
    xdotool windowfocus --sync "$window"
    xdotool mousemove --window "$window" 20 20
}

# Waits for kalmor to end; checks the status and that the exit banner is
# what it printed last.
# expect_exit NAME [STATUS]: the viewer left its normal way (the exit
# banner last) with STATUS (default 0).
expect_exit() {
    name=$1
    want=${2:-0}
    wait "$kalmor_pid"
    status=$?
    kalmor_pid=
    if [ $status -eq "$want" ] && tail -n 1 "$WORK/kalmor.out" | grep -qx "kalmor dictionary for 200LX  Ver $KALMOR_VERSION"; then
        echo "ok: $name"
    else
        fail "$name: status $status, printed:"
        cat "$WORK/kalmor.out" "$WORK/kalmor.err" | sed 's/^/    /'
    fi
}

all_keys=
# Types the keys, lets the viewer redraw its status line (every 201 polls
# of 5 ms), then compares the window with the reference screen for every
# key typed since the start.
step() {
    name=$1
    shift
    [ $# -gt 0 ] && xdotool key --delay 40 "$@"
    all_keys="$all_keys $*"
    sleep 1.5
    compare "$name"
}

# A busy machine may be late with a frame: the capture is taken again,
# up to three times a second apart, before a difference counts.
compare() {
    compare_options=
    [ "${2:-}" = crt ] && compare_options=--crt
    n=$((${n:-0} + 1))
    # shellcheck disable=SC2086
    (cd "$WORK/dict" && "$REFERENCE" "$WORK/reference$n.pbm" $all_keys >/dev/null) ||
        { fail "$1: the reference program failed"; return; }
    try=0
    while [ $try -lt 3 ]; do
        import -window "$window" -depth 8 "ppm:$WORK/capture$n.ppm"
        if python3 "$SRC/compare_capture.py" $compare_options "$WORK/capture$n.ppm" "$WORK/reference$n.pbm" >"$WORK/compare$n.txt"; then
            echo "ok: $1"
            return
        fi
        try=$((try + 1))
        sleep 1
    done
    fail "$1"
    sed 's/^/    /' "$WORK/compare$n.txt"
}

geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }

# ---------------------------------------------------------------- a session
start
[ "$(geometry)" = "1280x400" ] && echo "ok: the window opens at 2x with square pixels" ||
    fail "window geometry $(geometry), not 1280x400"

step "start-up screen"
step "a look-up" a p p l e Return
step "Down, Right" Down l o n g Return Right
step "the help window" F1
step "the help window closed" x
# Hangul: F2 and the 2-set keys t k w j s (사전); Shift from the real key.
step "Hangul mode and a Hangul look-up" F2 t k w j s Return
step "a Shift key: shift+r is ㄲ" shift+r k c l Return
step "the history" F3 Down

# F12 and F11 stay in the frontend: the screen is as before.
xdotool key F12
sleep 0.5
[ "$(geometry)" = "1280x960" ] && echo "ok: F12 gives the 4:3 shape" || fail "after F12 the window is $(geometry)"
compare "the screen in the 4:3 shape" crt
xdotool key F12
sleep 0.5
[ "$(geometry)" = "1280x400" ] && echo "ok: F12 again gives square pixels" || fail "after F12 F12 the window is $(geometry)"
xdotool key F11 F11
sleep 1
compare "F11 and F12 never reach the viewer"

xdotool key Escape Escape
expect_exit "Esc: the exit banner and status 0"

# ---------------------------------------- closing the window, a signal
start
sleep 1
python3 "$SRC/close_window.py" "$window"
expect_exit "closing the window leaves as Esc does"

start
sleep 1
kill -TERM "$kalmor_pid"
expect_exit "SIGTERM leaves as Esc does, with status 128 + 15" 143

# ------------------------------- a desktop with no room for 2x in 4:3
# F12 gives the 4:3 shape at 1x, and F12 again the 2x square window it
# was, not the 1x one that 4:3 would have made of it.
start_display 1400x900
all_keys=
start
xdotool key F12
sleep 0.5
[ "$(geometry)" = "640x480" ] && echo "ok: F12 on a small desktop gives the 4:3 shape at 1x" ||
    fail "after F12 on a small desktop the window is $(geometry)"
compare "the screen in the 4:3 shape at 1x" crt
xdotool key F12
sleep 0.5
[ "$(geometry)" = "1280x400" ] && echo "ok: F12 again gives back the 2x window" ||
    fail "after F12 F12 on a small desktop the window is $(geometry), not 1280x400"
xdotool key Escape
expect_exit "Esc on the small desktop"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all window checks passed"
