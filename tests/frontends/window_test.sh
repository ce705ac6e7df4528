#!/bin/sh
# kalmor in its window: the built program runs under Xvfb, keys are typed
# with xdotool, and the window is captured and compared pixel for pixel
# with the screen the viewer draws for the same keys on a scripted
# keyboard (frontend_reference_screen).
#
#     window_test.sh KALMOR REFERENCE_PROGRAM CLIPBOARD_OWNER SOURCE_DIR WORK_DIR
#
# Exits 0 when every check passed, 1 when one failed, 77 (skipped) when
# Xvfb, xdotool, ImageMagick's import or python3 is missing.
set -u
# Absolute paths: the runs below change directory.
absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
KALMOR=$(absolute "$1")
REFERENCE=$(absolute "$2")
CLIPBOARD_OWNER=$(absolute "$3")
SRC=$(cd "$4" && pwd)
WORK=$5

for tool in Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

# In a sanitizer build, leaks of the system libraries are not ours.
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$SRC/lsan_suppressions.txt:print_suppressions=0"
export LSAN_OPTIONS

# A folder of this run's own (two runs at once never share one); it is
# kept when a check failed, for the captures in it.
mkdir -p "$(dirname "$WORK")"
WORK=$(mktemp -d "$WORK.XXXXXX") || exit 1
WORK=$(cd "$WORK" && pwd)
mkdir "$WORK/dict"
python3 "$SRC/make_fixture.py" "$WORK/dict" || exit 1

# Every wait below is for a condition, given up after this many seconds:
# far more than a loaded machine needs to draw a frame.
DEADLINE=20

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# kalmor, Xvfb and the X tools keep their files in the run's folder.
. "$SRC/../support/own_home.sh"
own_home "$WORK/own" || exit 1

# A private display, numbered by Xvfb itself, of the size given.  Clients
# reach it by Linux's abstract socket, so Xvfb makes no socket in the
# temporary folder (-nolisten unix) and no lock file there.
xvfb_pid=
kalmor_pid=
clipboard_pid=
cleanup() {
    [ -n "$kalmor_pid" ] && kill "$kalmor_pid" 2>/dev/null
    [ -n "$clipboard_pid" ] && kill "$clipboard_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT INT TERM
start_display() {
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -nolisten unix 3>"$WORK/display" 2>"$WORK/xvfb.log" &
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
# Types the keys, then compares the window with the reference screen for
# every key typed since the start.
step() {
    name=$1
    shift
    [ $# -gt 0 ] && xdotool key --delay 40 "$@"
    all_keys="$all_keys $*"
    compare "$name"
}

# Captures the window until it shows the reference screen for all_keys
# (the viewer draws its status line after about a second without keys),
# or reports NAME with the last difference at the deadline.  The screen a
# step's keys lead to differs from the one before them, so a match is
# never a frame from before the keys.
compare() {
    compare_options=
    [ "${2:-}" = crt ] && compare_options=--crt
    n=$((${n:-0} + 1))
    # shellcheck disable=SC2086
    (cd "$WORK/dict" && "$REFERENCE" "$WORK/reference$n.pbm" $all_keys >/dev/null) ||
        { fail "$1: the reference program failed"; return; }
    give_up=$(($(date +%s) + DEADLINE))
    while :; do
        import -window "$window" -depth 8 "ppm:$WORK/capture$n.ppm"
        if python3 "$SRC/compare_capture.py" $compare_options "$WORK/capture$n.ppm" "$WORK/reference$n.pbm" >"$WORK/compare$n.txt"; then
            echo "ok: $1"
            return
        fi
        [ "$(date +%s)" -lt "$give_up" ] || break
        sleep 0.1
    done
    fail "$1"
    sed 's/^/    /' "$WORK/compare$n.txt"
}

geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }

# Waits for the window to take the size WxH; reports NAME.
expect_geometry() {
    give_up=$(($(date +%s) + DEADLINE))
    while [ "$(geometry)" != "$2" ] && [ "$(date +%s)" -lt "$give_up" ]; do sleep 0.1; done
    [ "$(geometry)" = "$2" ] && echo "ok: $1" || fail "$1: the window is $(geometry), not $2"
}

# ---------------------------------------------------------------------- a run
start
expect_geometry "the window opens at 2x with square pixels" 1280x400

step "start-up screen"
step "a look-up" a p p l e Return
step "Down, Right" Down l o n g Return Right
step "the help window" F1
step "the help window closed" x
# Hangul: F2 and the 2-set keys t k w j s (사전); Shift from the real key.
step "Hangul mode and a Hangul look-up" F2 t k w j s Return
step "a Shift key: shift+r is ㄲ" shift+r k c l Return
# Text from the desktop's input method: xdotool types each character on
# a key of its own that means nothing but the character, so it arrives as
# text alone.  It is typed as its 2-set keys in Hangul mode and in English
# mode alike.  (The plain keys above come as keys and as their text: a
# key that arrived twice would show in every look-up.)
text_step() {
    name=$1
    # xdotool reads its text in the locale's character set.
    LC_ALL=C.UTF-8 xdotool type --delay 40 "$2"
    xdotool key --delay 40 Return
    all_keys="$all_keys text:$2 Return"
    compare "$name"
}
text_step "Hangul text in Hangul mode" 사전
xdotool key F2
all_keys="$all_keys F2"
text_step "Hangul text in English mode" 한글

# A paste: Ctrl+V and Shift+Insert the clipboard, the middle button the
# primary selection, typed as the text's keys.
(exec "$CLIPBOARD_OWNER" 바다 60 >"$WORK/clipboard.out" 2>&1) &
clipboard_pid=$!
give_up=$(($(date +%s) + DEADLINE))
until grep -q ready "$WORK/clipboard.out" || [ "$(date +%s)" -ge "$give_up" ]; do sleep 0.1; done
xdotool windowfocus --sync "$window"
xdotool key --delay 40 ctrl+v Return
all_keys="$all_keys text:바다 Return"
compare "Ctrl+V pastes the clipboard"
xdotool key --delay 40 shift+Insert Return
all_keys="$all_keys text:바다 Return"
compare "Shift+Insert pastes the clipboard"
xdotool click 2 key --delay 40 Return
all_keys="$all_keys text:바다 Return"
compare "the middle button pastes the selection"
kill "$clipboard_pid" 2>/dev/null
wait "$clipboard_pid" 2>/dev/null
clipboard_pid=
step "the history" F3 Down

# F12 and F11 stay in the frontend: the screen is as before.  Down, after
# them, moves the picker's bar, so the screen of all the keys shows that
# the window has dealt with F11 and F12 too (keys arrive in order).
xdotool key F12
expect_geometry "F12 gives the 4:3 shape" 1280x960
compare "the screen in the 4:3 shape" crt
xdotool key F12
expect_geometry "F12 again gives square pixels" 1280x400
xdotool key --delay 40 F11 F11 Down
all_keys="$all_keys Down"
compare "F11 and F12 never reach the viewer"

xdotool key Escape Escape
expect_exit "Esc: the exit banner and status 0"

# ---------------------------------------- closing the window, a signal
# Each waits for the start-up screen: the viewer is then in its loop.
all_keys=
start
compare "start-up screen before closing the window"
python3 "$SRC/close_window.py" "$window"
expect_exit "closing the window leaves as Esc does"

start
compare "start-up screen before a signal"
kill -TERM "$kalmor_pid"
expect_exit "SIGTERM leaves as Esc does, with status 128 + 15" 143

# ------------------------------- a desktop with no room for 2x in 4:3
# F12 gives the 4:3 shape at 1x, and F12 again the 2x square window it
# was, not the 1x one that 4:3 would have made of it.
start_display 1400x900
all_keys=
start
xdotool key F12
expect_geometry "F12 on a small desktop gives the 4:3 shape at 1x" 640x480
compare "the screen in the 4:3 shape at 1x" crt
xdotool key F12
expect_geometry "F12 again gives back the 2x window" 1280x400
xdotool key Escape
expect_exit "Esc on the small desktop"

[ $failures -eq 0 ] || { echo "$failures check(s) failed; the captures are in $WORK"; exit 1; }
rm -rf "$WORK"
echo "all window checks passed"
