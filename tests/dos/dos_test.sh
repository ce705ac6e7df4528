#!/bin/sh
# kalmor on DOS: builds KALMOR.EXE and KALMIDX.EXE (dos/build.sh) and runs
# them in one DOSBox run under Xvfb, driven by a batch file and by keys
# typed with xdotool:
#   - KALMIDX.EXE indexes the sample and a few small texts; each index
#     must equal the host kalmidx's byte for byte;
#   - KALMOR.EXE with no dictionary says "Error 1 (  )", errorlevel 1;
#   - KALMOR.EXE on a dictionary whose configuration file sets the
#     separator and the English display (the EUC-KR keywords);
#   - KALMIDX.EXE stopped with Ctrl+C: the old index stays, errorlevel 1;
#   - KALMOR.EXE made to find an older processor or a V86 monitor: one
#     line, errorlevel 2;
#   - KALMOR.EXE on the sample through the key scripts below, then Esc,
#     and once more left with Ctrl+C: the text mode, the exit line,
#     errorlevel 0.
# Each screen DOSBox shows is compared pixel for pixel (the clock cells
# left out) with the one the viewer draws natively after the same keys
# (frontend_reference_screen).
#
#     dos_test.sh SOURCE_DIR WORK REFERENCE KALMIDX
#
# Exits 0 when every check passed, 1 when one failed, 77 (skipped) when
# DOSBox, Xvfb, xdotool, ImageMagick's import or python3 is missing
# (test.sh installs them).
set -u
absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
SRC=$(cd "$1" && pwd)
REFERENCE=$(absolute "$3")
KALMIDX=$(absolute "$4")
HERE=$SRC/tests/dos

for tool in dosbox Xvfb xdotool import python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (test.sh installs it)"; exit 77; }
done

# A folder of this run's own, kept when a check failed; the DOS build
# beside it, so that a second run compiles only what changed.
mkdir -p "$(dirname "$2")"
BUILD=$(cd "$(dirname "$2")" && pwd)/dos-build
WORK=$(mktemp -d "$2.XXXXXX") || exit 1
WORK=$(cd "$WORK" && pwd)

# Every wait below is for a condition, given up after this many seconds.
DEADLINE=60

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

KALMOR_DOS_BUILD=$BUILD bash "$SRC/dos/build.sh" "$WORK/dist" >"$WORK/build.log" 2>&1 || {
    echo "FAIL: dos/build.sh"
    tail -n 40 "$WORK/build.log"
    exit 1
}
grep -E '^KALM(OR|IDX)\.EXE:' "$WORK/build.log"

# ----------------------------------------------------------- the folders
# idx1 ... idxN: a text each for KALMIDX.EXE, and the host's index of it.
texts=$WORK/texts
mkdir -p "$texts"
cp "$SRC/sample/kalmor/kalmor.txt" "$texts/1"
printf 'a/b\r\n' >"$texts/2"
printf 'a/b' >"$texts/3"
printf 'one\ntwo\n\n\nthree\rfour\r\n \t\r\n' >"$texts/4"
: >"$texts/5"
n_texts=5
for i in $(seq 1 $n_texts); do
    mkdir -p "$WORK/idx$i/KALMOR" "$WORK/host$i/kalmor"
    cp "$texts/$i" "$WORK/idx$i/KALMOR/KALMOR.TXT"
    cp "$texts/$i" "$WORK/host$i/kalmor/kalmor.txt"
    (cd "$WORK/host$i" && "$KALMIDX" </dev/null >/dev/null) || fail "host kalmidx on text $i"
done
# stop: the sample with an index that a stopped KALMIDX.EXE must leave.
mkdir -p "$WORK/stop/KALMOR"
cp "$texts/1" "$WORK/stop/KALMOR/KALMOR.TXT"
printf 'old index' >"$WORK/stop/KALMOR/KALMOR.IDX"
mkdir -p "$WORK/nodict" "$WORK/ctl"
python3 "$HERE/make_config_dict.py" "$WORK/cfg" || exit 1
(cd "$WORK/cfg" && "$KALMIDX" </dev/null >/dev/null) || fail "host kalmidx on the configured dictionary"

# The batch file: each phase marks its start with a file in E:\ (the host
# waits for it), and records the errorlevel of the program: DOSBox's shell
# opens the file of a redirection before it looks at the condition, so
# ELn holds "n" when the errorlevel is n or more, else nothing.
bat=$WORK/ctl/RUN.BAT
# record PHASE: the errorlevel (PHASE.EL1 to EL3) and, through MODE.COM's
# errorlevel, the video mode left (PHASE.M3, M4).
record() {
    for n in 1 2 3; do echo "if errorlevel $n echo $n > E:\\$1.EL$n"; done
    echo "E:\\MODE.COM"
    for n in 3 4; do echo "if errorlevel $n echo $n > E:\\$1.M$n"; done
}
{
    echo "@echo off"
    for i in $(seq 1 $n_texts); do
        echo "mount c $WORK/idx$i"
        echo "echo go > E:\\IDX$i.GO"
        echo "D:\\KALMIDX.EXE > E:\\IDX$i.OUT"
        echo "mount -u c"
    done
    echo "mount c $WORK/stop"
    echo "echo go > E:\\STOP.GO"
    echo "D:\\KALMIDX.EXE > E:\\STOP.OUT"
    record STOP
    echo "mount -u c"
    for phase in NO386 V86; do
        echo "E:\\$phase.EXE > E:\\$phase.OUT"
        record $phase
    done
    for phase in NODICT CFG VIEW BREAK; do
        case $phase in
        NODICT) echo "mount a $WORK/nodict" ;;
        CFG) echo "mount a $WORK/cfg" ;;
        VIEW | BREAK) echo "mount a $WORK/dist" ;;
        esac
        echo "echo go > E:\\$phase.GO"
        echo "D:\\KALMOR.EXE > E:\\$phase.OUT"
        record $phase
        echo "mount -u a"
    done
    echo "echo go > E:\\DONE.GO"
    echo "exit"
} | sed 's/$/\r/' >"$bat"
# NO386.EXE and V86.EXE: KALMOR.EXE with the start-up's checks made to
# find an older processor and a V86 monitor (DOSBox is neither): the
# jump past the refusal and the jump to it become unconditional.
python3 - "$WORK/dist/KALMOR.EXE" "$WORK/ctl" <<'PATCH' || fail "the start-up's checks are not where NO386.EXE and V86.EXE expect them"
import sys
exe = open(sys.argv[1], "rb").read()
for name, old, new in (("NO386", b"\x3d\x00\xf0\x75\x03", b"\x3d\x00\xf0\x90\x90"),
                       ("V86", b"\xa8\x01\x0f\x85", b"\xa8\x01\x90\xe9")):
    head = exe[:0x400]
    if head.count(old) != 1:
        sys.exit("%s: %r found %d times in the start-up" % (name, old, head.count(old)))
    open("%s/%s.EXE" % (sys.argv[2], name), "wb").write(exe.replace(old, new, 1))
PATCH

# MODE.COM: INT 10h function 0Fh, then ends with the video mode as its
# errorlevel (mov ah,0Fh; int 10h; mov ah,4Ch; int 21h).
printf '\264\017\315\020\264\114\315\041' >"$WORK/ctl/MODE.COM"

# Fixed cycles: the same speed on every machine that keeps up.
cat >"$WORK/dosbox.conf" <<EOF
[sdl]
fullscreen=false
output=surface
autolock=false
[dosbox]
captures=$WORK/capture
memsize=16
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=auto
cycles=fixed 20000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount d $WORK/dist
mount e $WORK/ctl
e:
RUN.BAT
exit
EOF

# ----------------------------------------------------- display and DOSBox
xvfb_pid=
dosbox_pid=
cleanup() {
    [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT INT TERM
unset WAYLAND_DISPLAY
# -noreset: DOSBox may open its display after the last client left.
# -nolisten unix: clients reach it by the abstract socket, so nothing is
# left in the temporary folder.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -nolisten unix -noreset 3>"$WORK/display" 2>"$WORK/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$WORK/display" ] || { echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
DISPLAY=:$(cat "$WORK/display")
export DISPLAY

mkdir -p "$WORK/home"
HOME=$WORK/home SDL_AUDIODRIVER=dummy dosbox -conf "$WORK/dosbox.conf" >"$WORK/dosbox.log" 2>&1 &
dosbox_pid=$!
window=$(timeout 20 xdotool search --sync --name DOSBox | head -n 1)
[ -n "$window" ] || { echo "FAIL: no DOSBox window"; cat "$WORK/dosbox.log"; exit 1; }
# There is no window manager: the window gets the keyboard from us.
xdotool windowfocus "$window"

# at_least PHASE N: the errorlevel of PHASE was N or more.
at_least() { grep -q "$2" "$WORK/ctl/$1.EL$2" 2>/dev/null; }
# text_mode PHASE: PHASE left the video mode 3.
text_mode() { grep -q 3 "$WORK/ctl/$1.M3" 2>/dev/null && ! grep -q 4 "$WORK/ctl/$1.M4" 2>/dev/null; }

# wait_for FILE: waits until FILE exists; 1 at the deadline.
wait_for() {
    give_up=$(($(date +%s) + DEADLINE))
    while [ ! -e "$1" ]; do
        [ "$(date +%s)" -lt "$give_up" ] || return 1
        kill -0 "$dosbox_pid" 2>/dev/null || return 1
        sleep 0.05
    done
}

# ----------------------------------------------------------- KALMIDX.EXE
for i in $(seq 1 $n_texts); do
    wait_for "$WORK/ctl/IDX$i.GO" || { fail "KALMIDX.EXE run $i never started"; break; }
    started=$(date +%s.%N)
    if wait_for "$WORK/idx$i/KALMOR/KALMOR.IDX"; then
        ended=$(date +%s.%N)
        [ "$i" = 1 ] && echo "KALMIDX.EXE indexed the sample in $(awk "BEGIN { printf \"%.1f\", $ended - $started }") s (cycles fixed 20000)"
        if cmp "$WORK/idx$i/KALMOR/KALMOR.IDX" "$WORK/host$i/kalmor/kalmor.idx"; then
            echo "ok: KALMIDX.EXE's index of text $i is the host's"
        else
            fail "KALMIDX.EXE's index of text $i differs from the host's"
        fi
    else
        fail "KALMIDX.EXE wrote no index of text $i"
    fi
    # It waits for a key before it ends.
    sleep 0.3
    xdotool key space
done

# Ctrl+C during the pass: the old index stays, the program says so and
# ends with errorlevel 1.
# Its new index is begun (NAME.$$$) just before the pass, which takes
# seconds.
if wait_for "$WORK/stop/KALMOR/KALMOR.\$\$\$"; then
    xdotool key ctrl+c
    wait_for "$WORK/ctl/NODICT.GO"
    if grep -q "Interrupted" "$WORK/ctl/STOP.OUT" && at_least STOP 1 && ! at_least STOP 2 &&
        [ "$(cat "$WORK/stop/KALMOR/KALMOR.IDX")" = "old index" ] && [ ! -e "$WORK/stop/KALMOR/KALMOR.\$\$\$" ]; then
        echo "ok: Ctrl+C stops KALMIDX.EXE, the old index stays, errorlevel 1"
    else
        fail "Ctrl+C during KALMIDX.EXE: printed, errorlevel 1 $(at_least STOP 1 && echo set || echo clear):"
        sed 's/^/    /' "$WORK/ctl/STOP.OUT"
        ls -l "$WORK/stop/KALMOR" | sed 's/^/    /'
    fi
else
    fail "the stopped KALMIDX.EXE never started"
fi

# ------------------------------------------------------ the refusals
for phase in NO386 V86; do
    case $phase in
    NO386) line="This program needs a 386 or later processor." ;;
    V86) line="This program needs real mode: start it without EMM386 or another V86 monitor." ;;
    esac
    if wait_for "$WORK/ctl/NODICT.GO" && [ "$(tr -d '\r' <"$WORK/ctl/$phase.OUT")" = "$line" ] &&
        at_least $phase 2 && ! at_least $phase 3 && text_mode $phase; then
        echo "ok: $phase: one line, errorlevel 2, the text mode kept"
    else
        fail "$phase: printed, errorlevel 2 $(at_least $phase 2 && ! at_least $phase 3 && echo set || echo clear):"
        sed 's/^/    /' "$WORK/ctl/$phase.OUT"
    fi
done

# ------------------------------------------------------- no dictionary
if wait_for "$WORK/ctl/CFG.GO"; then
    if grep -q "Error 1 (  )" "$WORK/ctl/NODICT.OUT" && at_least NODICT 1 && ! at_least NODICT 2 &&
        text_mode NODICT; then
        echo "ok: no dictionary: \"Error 1 (  )\" and errorlevel 1"
    else
        fail "no dictionary: printed, errorlevel 1 $(at_least NODICT 1 && echo set || echo clear):"
        sed 's/^/    /' "$WORK/ctl/NODICT.OUT"
    fi
else
    fail "the run without a dictionary never ended"
fi

# ------------------------------------------------------------ screens
# step NAME XDOTOOL_ARGS... -- KEYS...: types the keys with xdotool, then
# captures DOSBox until it shows the reference screen of every key since
# the viewer started (given as the reference program names them), or
# reports NAME with the last difference at the deadline.
folder=
all_keys=
n=0
step() {
    name=$1
    shift
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        xdotool $1
        shift
        sleep 0.15
    done
    [ $# -gt 0 ] && shift
    all_keys="$all_keys $*"
    n=$((n + 1))
    # shellcheck disable=SC2086
    (cd "$folder" && "$REFERENCE" "$WORK/reference$n.pbm" $all_keys >/dev/null) ||
        { fail "$name: the reference program failed"; return; }
    give_up=$(($(date +%s) + 20))
    while :; do
        timeout 10 import -window "$window" -depth 8 "ppm:$WORK/capture$n.ppm" 2>/dev/null
        if python3 "$HERE/compare_dosbox.py" "$WORK/capture$n.ppm" "$WORK/reference$n.pbm" >"$WORK/compare$n.txt"; then
            echo "ok: $name"
            return
        fi
        [ "$(date +%s)" -lt "$give_up" ] || break
        sleep 0.2
    done
    fail "$name"
    sed 's/^/    /' "$WORK/compare$n.txt"
}

# expect_exit PHASE NEXT HOW: the viewer of PHASE, left with HOW, left its
# normal way: the video mode 3 again (DOS itself never sets one), the exit
# line last, errorlevel 0; the batch file has gone on to NEXT.
expect_exit() {
    wait_for "$WORK/ctl/$2.GO"
    text_mode "$1" || fail "$3 ($1): the video mode after the viewer is not 3"
    if tail -n 1 "$WORK/ctl/$1.OUT" | tr -d '\r' | grep -qx "kalmor dictionary for 200LX  Ver [0-9.]*" &&
        ! at_least "$1" 1; then
        echo "ok: $3: the text mode, the exit line and errorlevel 0 ($1)"
    else
        fail "$3 ($1): the exit line and errorlevel 0"
        sed 's/^/    /' "$WORK/ctl/$1.OUT"
    fi
}

# The configuration file: separator # and the English display.
folder=$WORK/cfg
step "configuration: the start-up screen"
step "configuration: # separates, definitions drawn byte by byte" "type --delay 120 apple" "key Return" -- a p p l e Return
xdotool key Escape
expect_exit CFG VIEW Esc

# The sample through the key scripts.
folder=$WORK/dist
all_keys=
step "start-up screen"
step "a look-up" "type --delay 120 water" "key Return" -- w a t e r Return
step "Down" "key Down" -- Down
step "Up" "key Up" -- Up
step "Right: the next page" "key Right" -- Right
step "Left: the page before" "key Left" -- Left
step "F1: the help window" "key F1" -- F1
step "the help window closed" "key x" -- x
step "F2 and Hangul keys: 사전" "key F2" "type --delay 120 tkwjs" "key Return" -- F2 t k w j s Return
step "Shift held for a doubled consonant: 까" "keydown Shift_L" "key r" "keyup Shift_L" "type --delay 120 k" -- shift+r k
step "the look-up of 까" "key Return" -- Return
# 가 stored, a second 가 under composition: Backspace drops that one whole.
step "Backspace inside a syllable" "type --delay 120 rkrk" "key BackSpace" -- r k r k BackSpace
step "F3: the history" "key F3" "key Down" -- F3 Down
step "Enter takes the word from the history" "key Return" -- Return
xdotool key Escape
expect_exit VIEW BREAK Esc

all_keys=
step "start-up screen before Ctrl+C"
xdotool key ctrl+c
expect_exit BREAK DONE Ctrl+C

wait_for_exit() {
    i=0
    while kill -0 "$dosbox_pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
}
wait_for_exit
kill -0 "$dosbox_pid" 2>/dev/null && fail "DOSBox did not end after the batch file"

[ $failures -eq 0 ] || { echo "$failures check(s) failed; the captures are in $WORK"; exit 1; }
rm -rf "$WORK"
echo "all DOS checks passed"
