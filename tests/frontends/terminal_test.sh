#!/bin/sh
# kalmor in a terminal: the built program runs in a tmux pane (no
# display), keys are typed with send-keys, and the pane is compared with
# the screen the viewer must show.
#
#     terminal_test.sh KALMOR SOURCE_DIR WORK_DIR
#
# Exits 0 when every check passed, 1 when one failed, 77 (skipped) when
# tmux or python3 is missing.
set -u
# Absolute paths: the runs below change directory.
absolute() { (cd "$(dirname "$1")" && printf '%s/%s' "$(pwd)" "$(basename "$1")"); }
KALMOR=$(absolute "$1")
SRC=$(cd "$2" && pwd)
WORK=$3

for tool in tmux python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

# In a sanitizer build, leaks of the system libraries are not ours.
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$SRC/lsan_suppressions.txt:print_suppressions=0"
export LSAN_OPTIONS

# A folder of this run's own (two runs at once never share one); it is
# kept when a check failed.
mkdir -p "$(dirname "$WORK")"
WORK=$(mktemp -d "$WORK.XXXXXX") || exit 1
WORK=$(cd "$WORK" && pwd)
mkdir "$WORK/dict" "$WORK/signs" "$WORK/empty"
python3 "$SRC/make_fixture.py" "$WORK/dict" || exit 1
python3 "$SRC/make_fixture.py" "$WORK/signs" signs || exit 1

# kalmor, tmux and the shell in the pane keep their files in the run's
# folder.  So do the tmux servers their sockets, unless that path would
# not fit the 108 bytes of a socket's address: then in a folder of the
# run's own in the temporary folder, removed at the end.
. "$SRC/../support/own_home.sh"
own_home "$WORK/own" || exit 1
TMUX_TMPDIR=$WORK/own/tmp
sockets=
if [ ${#TMUX_TMPDIR} -gt 80 ]; then
    sockets=$(mktemp -d /tmp/kalmor-tmux.XXXXXX) || exit 1
    TMUX_TMPDIR=$sockets
fi
export TMUX_TMPDIR

# Each run gets a tmux server of its own: a server being killed may still
# hold its socket when the next one starts.
runs=0
SOCKET=t0
tmx() { LC_ALL=C.UTF-8 tmux -L "$SOCKET" -f /dev/null "$@"; }
# Once the folder is gone, tmux would fall back on the temporary folder.
trap '[ ! -d "$TMUX_TMPDIR" ] || tmx kill-server 2>/dev/null; [ -z "$sockets" ] || rm -rf "$sockets"' EXIT INT TERM

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# start FOLDER [SHELL_COMMANDS [LOCALE [STDERR_FILE]]]: starts kalmor in a
# fresh 100x30 pane with FOLDER as its current directory (the commands run
# just before), under LOCALE (C.UTF-8), its standard error in the pane or
# in STDERR_FILE.  After kalmor ends, the pane says whether the terminal's
# settings are as before and the exit status, then stays.  The tmux server
# outlives this script when it is killed (a test timeout), so the pane
# ends itself, kalmor with it, before the test's timeout: a kalmor that
# hangs is not left running.  (A Ctrl+C in the pane ends the watch's sleep
# too, and with it the watch.)
start() {
    tmx kill-server 2>/dev/null
    runs=$((runs + 1))
    SOCKET=t$runs
    err=
    [ -n "${4:-}" ] && err="2>'$4'"
    tmx new-session -d -x 100 -y 30 \
        "cd '$1' || exit; unset DISPLAY WAYLAND_DISPLAY; ${2:-} export LC_ALL=${3:-C.UTF-8};
         ( sleep 150 && kill -KILL 0 ) & before=\$(stty -g); '$KALMOR' $err; s=\$?;
         [ \"\$(stty -g)\" = \"\$before\" ] && echo 'terminal restored'; echo \"status \$s\"; exec sleep 600"
}

keys() { tmx send-keys "$@"; }

# The pane's rows FIRST..LAST (0-based), trailing blanks removed and the
# clock written as HH:MM:SS.
rows() {
    tmx capture-pane -p | sed -n "$(($1 + 1)),$(($2 + 1))p" |
        sed -e 's/[[:space:]]*$//' -e 's/[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$/HH:MM:SS/'
}

# Waits up to 10 s for rows FIRST..LAST to read as the text on standard
# input; on a timeout reports NAME with the difference.
expect_rows() {
    name=$1
    want=$(cat)
    i=0
    while [ $i -lt 100 ]; do
        got=$(rows "$2" "$3")
        [ "$got" = "$want" ] && { echo "ok: $name"; return 0; }
        sleep 0.1
        i=$((i + 1))
    done
    fail "$name"
    printf '%s\n' "$want" >"$WORK/want.txt"
    printf '%s\n' "$got" >"$WORK/got.txt"
    diff "$WORK/want.txt" "$WORK/got.txt" | sed 's/^/    /'
    return 1
}

# Waits up to 10 s for the pane, with its attributes, to contain TEXT.
expect_attr_text() {
    name=$1
    i=0
    while [ $i -lt 100 ]; do
        tmx capture-pane -e -p | grep -qF -- "$2" && { echo "ok: $name"; return 0; }
        sleep 0.1
        i=$((i + 1))
    done
    fail "$name"
    tmx capture-pane -e -p | sed -n 1,12p | cat -v | cut -c1-160 | sed "s/^/    /"
    return 1
}

REV=$(printf '\033[7m')
PLAIN=$(printf '\033[0m')
STATUS_EN="[Kalmor] 200LX를 위한 사전   Ver $KALMOR_VERSION   [영]                            HH:MM:SS"
STATUS_HAN="[Kalmor] 200LX를 위한 사전   Ver $KALMOR_VERSION   [한]                            HH:MM:SS"
TOP='╓──────────────────────────────────────────────────────────────────────────────╖'
BOTTOM='╙──────────────────────────────────────────────────────────────────────────────╜'
EMPTY='║                                                                              ║'

# ---------------------------------------------------------------------- a run
start "$WORK/dict"

expect_rows "start-up screen" 0 11 <<EOF
  F1 : 도움말  ESC : Quit  ^^;
검색단어  : _


$TOP
$EMPTY
$EMPTY
$EMPTY
$EMPTY
$EMPTY
$BOTTOM
$STATUS_EN
EOF
expect_attr_text "title line in reverse video" "${REV}  F1 : 도움말  ESC : Quit  ^^;"

# Alt+x comes as Esc and x: it must not end the viewer.
keys M-x a p p l e Enter
expect_rows "Alt+x ignored, then a look-up found" 1 11 <<EOF
검색단어  : _
찾는 단어 : APPLE
찾은 단어 : APPLE
$TOP
║a round fruit                                                                 ║
$EMPTY
$EMPTY
$EMPTY
$EMPTY
$BOTTOM
$STATUS_EN
EOF

keys Down
expect_rows "Down: the next entry" 2 5 <<EOF
찾는 단어 :
찾은 단어 : BOOK
$TOP
║a set of printed pages                                                        ║
EOF

keys b o o z Enter
expect_rows "look-up nearest" 2 5 <<EOF
찾는 단어 : BOOZ
근접 단어 : LONG
$TOP
║word01 word02 word03 word04 word05 word06 word07 word08 word09 word10 word11 w║
EOF

keys Right
expect_rows "Right: the second page" 5 7 <<EOF
║6 word57 word58 word59 word60 word61 word62 word63 word64 word65 word66 word67║
║ word68 word69 word70                                                         ║
$EMPTY
EOF
keys Right
expect_rows "Right on the last page keeps it" 5 6 <<EOF
║6 word57 word58 word59 word60 word61 word62 word63 word64 word65 word66 word67║
║ word68 word69 word70                                                         ║
EOF
keys Left
expect_rows "Left: the first page again" 5 9 <<EOF
║word01 word02 word03 word04 word05 word06 word07 word08 word09 word10 word11 w║
║ord12 word13 word14 word15 word16 word17 word18 word19 word20 word21 word22 wo║
║rd23 word24 word25 word26 word27 word28 word29 word30 word31 word32 word33 wor║
║d34 word35 word36 word37 word38 word39 word40 word41 word42 word43 word44 word║
║45 word46 word47 word48 word49 word50 word51 word52 word53 word54 word55 word5║
EOF

keys F1
expect_rows "F1: the help window" 3 7 <<EOF
근╓──────────────────────────────────────────────────────────────╖
╓─║  <F1> help  <F2> 한글 영문 전환   <F3> 검색 했던 단어 보기   ║─────────────╖
║w║  <Up> 전 단어 보기  <Dn> 다음 단어 보기                      ║rd10 word11 w║
║o║  <-   앞 Page 보기  ->   다음 Page 보기                      ║d21 word22 wo║
║r╙──────────────────────────────────────────────────────────────╜32 word33 wor║
EOF
keys x
expect_rows "the help window closes on a key" 3 5 <<EOF
근접 단어 : LONG
$TOP
║word01 word02 word03 word04 word05 word06 word07 word08 word09 word10 word11 w║
EOF

keys F3
expect_rows "F3: the history" 4 8 <<EOF
╓─╓────────────────────────────────────────────────────────────────────────────╖
║w║ APPLE                                                                      ║
║o║ BOOZ                                                                       ║
║r║                                                                            ║
║d╙────────────────────────────────────────────────────────────────────────────╜
EOF
expect_attr_text "the history bar in reverse video" "${REV}APPLE${PLAIN}"
keys Down
# The bar is as wide as the longest word: BOOZ and one reverse-video space.
expect_attr_text "Down moves the history bar" "${REV}BOOZ ${PLAIN}"
keys Enter
expect_rows "a history word back on the prompt" 1 1 <<EOF
검색단어  : BOOZ_
EOF
keys BSpace k Enter
expect_rows "the history word edited and looked up" 2 3 <<EOF
찾는 단어 : BOOK
찾은 단어 : BOOK
EOF

# Hangul as 2-set keys: F2, then t k w j s is 사전.
keys F2
expect_rows "F2: Hangul mode on the status line" 11 11 <<EOF
$STATUS_HAN
EOF
keys t k w j
expect_rows "the syllable under composition" 1 1 <<EOF
검색단어  : 사저
EOF
expect_attr_text "the syllable under composition in reverse video" "사${REV}저"
keys s Enter
expect_rows "a Hangul look-up" 2 5 <<EOF
찾는 단어 : 사전
찾은 단어 : 사전
$TOP
║dictionary: 단어를 모은 책                                                    ║
EOF

# A capital letter counts as typed with Shift: R is ㄲ, r is ㄱ.
keys R k c l Enter
expect_rows "R types ㄲ" 2 3 <<EOF
찾는 단어 : 까치
찾은 단어 : 까치
EOF
keys r k e k Enter
expect_rows "r types ㄱ" 2 3 <<EOF
찾는 단어 : 가다
찾은 단어 : 가다
EOF

# Hangul from an input method or a paste arrives as characters: typed as
# its 2-set keys, in Hangul mode and in English mode alike.
keys -l 한글
expect_attr_text "pasted Hangul, the last syllable under composition" "한${REV}글"
keys Enter
expect_rows "pasted Hangul looked up in Hangul mode" 2 3 <<EOF
찾는 단어 : 한글
찾은 단어 : 한글
EOF

# Control bytes of the dictionary reach the terminal only as the glyphs
# the viewer drew for them: no colour, no title, nothing cleared.
keys F2 z z c t r l Enter
expect_rows "control bytes in a definition are shown as glyphs" 3 5 <<EOF
찾은 단어 : ZZCTRL
$TOP
║←[31mred←[0m ←]0;title ⌂ end                                                  ║
EOF
if tmx capture-pane -e -p | grep -q "$(printf '\033')\[31m"; then
    fail "a colour sequence of the dictionary reached the terminal"
elif [ "$(tmx display -p '#{pane_title}')" = "title" ]; then
    fail "a title sequence of the dictionary reached the terminal"
else
    echo "ok: no control sequence of the dictionary reached the terminal"
fi

keys -l 사전
keys Enter
expect_rows "pasted Hangul looked up in English mode, which stays" 2 11 <<EOF
찾는 단어 : 사전
찾은 단어 : 사전
$TOP
║dictionary: 단어를 모은 책                                                    ║
$EMPTY
$EMPTY
$EMPTY
$EMPTY
$BOTTOM
$STATUS_EN
EOF


keys Escape
expect_rows "Esc: the exit banner, the terminal restored, status 0" 0 2 <<EOF
kalmor dictionary for 200LX  Ver $KALMOR_VERSION
terminal restored
status 0
EOF

# --------------------------------------------- exactly what is stored
start "$WORK/signs" "" C.UTF-8 "$WORK/utf8.err"
# Codes that share a glyph show as the code stored: Cyrillic A, Greek
# Alpha, the full-width shade as one sign (each followed by a space where
# the terminal gives it one column).
keys s i g n s Enter
expect_rows "codes that share a glyph show as stored" 3 5 <<EOF
찾은 단어 : SIGNS
$TOP
║А  Α  ▒                                                                       ║
EOF

# A pop-up window over half of a full-width syllable: a blank cell there.
keys w i d e Enter
expect_rows "full-width syllables from the box's first column" 5 6 <<EOF
║가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다라마바사아자차카║
║타파하                                                                        ║
EOF
keys F1
expect_rows "a window's edge over half a syllable leaves blank cells" 5 6 <<EOF
║ ║  <Up> 전 단어 보기  <Dn> 다음 단어 보기                      ║ 바사아자차카║
║ ║  <-   앞 Page 보기  ->   다음 Page 보기                      ║             ║
EOF
if tmx capture-pane -p | grep -q "$(printf '\357\277\275')"; then
    fail "a replacement character on the screen"
else
    echo "ok: no replacement character on the screen"
fi
keys x Escape
expect_rows "Esc after the signs" 1 2 <<EOF
terminal restored
status 0
EOF
[ -s "$WORK/utf8.err" ] && fail "under a UTF-8 locale kalmor said: $(cat "$WORK/utf8.err")"

# A locale that is not UTF-8 (no LANG at all, as after su -; LC_ALL=C):
# kalmor takes the system's UTF-8 locale for its characters, so Hangul
# shows and pasted Hangul is typed, and it says nothing.
for locale in unset C; do
    if [ $locale = unset ]; then
        start "$WORK/dict" "unset LANG LANGUAGE LC_CTYPE LC_MESSAGES;" "" "$WORK/$locale.err"
    else
        start "$WORK/dict" "" C "$WORK/$locale.err"
    fi
    expect_rows "LC_ALL=$locale: Hangul on the status line" 11 11 <<EOF
$STATUS_EN
EOF
    keys -l 사전
    keys Enter
    expect_rows "LC_ALL=$locale: pasted Hangul looked up" 2 4 <<EOF
찾는 단어 : 사전
찾은 단어 : 사전
$TOP
EOF
    keys Escape
    expect_rows "LC_ALL=$locale: Esc" 1 2 <<EOF
terminal restored
status 0
EOF
    [ -s "$WORK/$locale.err" ] && fail "under LC_ALL=$locale kalmor said: $(cat "$WORK/$locale.err")"
done

# A system without any UTF-8 locale (setlocale refuses them all): the
# warning shows before the screen opens, which waits for Enter, and again
# after the screen has closed; Hangul shows as '?' in between.
if [ -n "${NO_UTF8_LOCALES:-}" ]; then
    WARNING="kalmor: this system has no UTF-8 locale, so Hangul and other signs show as '?'; install one (on Debian: apt-get install locales-all) and run kalmor again."
    WARNING_ROWS=$(printf '%s\n%s' "$(printf '%s' "$WARNING" | cut -c1-100)" "$(printf '%s' "$WARNING" | cut -c101-)")
    # A sanitizer's runtime must come first; the preloaded library may not.
    start "$WORK/dict" "export LD_PRELOAD='$NO_UTF8_LOCALES' ASAN_OPTIONS=verify_asan_link_order=0;" C
    expect_rows "no UTF-8 locale: the warning before the screen, waiting for Enter" 0 2 <<EOF
$WARNING_ROWS
Press Enter to start kalmor.
EOF
    keys Enter
    expect_rows "no UTF-8 locale: the screen opens after Enter" 11 11 <<EOF
[Kalmor] 200LX?  ? ?  ? ?    Ver $KALMOR_VERSION   [? ]                            HH:MM:SS
EOF
    keys Escape
    expect_rows "no UTF-8 locale: the warning again after the screen closed" 0 4 <<EOF
kalmor dictionary for 200LX  Ver $KALMOR_VERSION
$WARNING_ROWS
terminal restored
status 0
EOF
fi

# ------------------------------------------ a terminal too small, then SIGTERM
start "$WORK/dict"
expect_rows "start-up (second run)" 1 1 <<EOF
검색단어  : _
EOF
tmx resize-window -x 60 -y 10
expect_rows "a small terminal asks to be enlarged" 0 1 <<EOF
Please enlarge the terminal to at least 80x12.
EOF
tmx resize-window -x 100 -y 30
expect_rows "enlarged again: the screen is back" 1 4 <<EOF
검색단어  : _


$TOP
EOF
# kalmor runs in the pane's session, the pane's shell leading it.
pane_pid=$(tmx display -p '#{pane_pid}')
kalmor_pid=$(pgrep -s "$pane_pid" -x kalmor | head -n 1)
if [ -n "$kalmor_pid" ]; then
    kill -TERM "$kalmor_pid"
    expect_rows "SIGTERM: the normal way out, status 128 + 15" 0 2 <<EOF
kalmor dictionary for 200LX  Ver $KALMOR_VERSION
terminal restored
status 143
EOF
else
    fail "no kalmor process found in the pane"
fi

# Ctrl+C (SIGINT from the terminal) and SIGHUP leave the same way.  This
# run names a display that is not there: the terminal is used all the same.
start "$WORK/dict" "export DISPLAY=:59999;"
expect_rows "a display that cannot be opened: the terminal (third run)" 1 1 <<EOF
검색단어  : _
EOF
keys C-c
expect_rows "Ctrl+C: the normal way out, status 128 + 2" 0 2 <<EOF
kalmor dictionary for 200LX  Ver $KALMOR_VERSION
terminal restored
status 130
EOF

start "$WORK/dict"
expect_rows "start-up (fourth run)" 1 1 <<EOF
검색단어  : _
EOF
pane_pid=$(tmx display -p '#{pane_pid}')
kalmor_pid=$(pgrep -s "$pane_pid" -x kalmor | head -n 1)
[ -n "$kalmor_pid" ] && kill -HUP "$kalmor_pid"
expect_rows "SIGHUP: the normal way out, status 128 + 1" 0 2 <<EOF
kalmor dictionary for 200LX  Ver $KALMOR_VERSION
terminal restored
status 129
EOF

# The pane's modes after kalmor ended: the normal screen, the cursor
# shown, keypad mode off.
expect_normal_modes() {
    i=0
    while [ $i -lt 100 ]; do
        modes=$(tmx display -p '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}')
        [ "$modes" = "0 1 0 0" ] && { echo "ok: $1"; return 0; }
        sleep 0.1
        i=$((i + 1))
    done
    fail "$1: alternate screen, cursor, keypad cursor, keypad: $modes"
}

# ------------------------------------------------------------- SIGQUIT
# A fatal signal: the terminal is given back from the handler, and the
# signal itself ends the program (no banner).
start "$WORK/dict" "ulimit -c 0;"
expect_rows "start-up (fifth run)" 1 1 <<EOF
검색단어  : _
EOF
pane_pid=$(tmx display -p '#{pane_pid}')
kalmor_pid=$(pgrep -s "$pane_pid" -x kalmor | head -n 1)
[ -n "$kalmor_pid" ] && kill -QUIT "$kalmor_pid"
# The normal screen comes back as kalmor left it, with the wait line.
expect_attr_text "SIGQUIT: the terminal's settings restored" "terminal restored"
expect_attr_text "SIGQUIT: status 128 + 3" "status 131"
expect_normal_modes "SIGQUIT: the pane's modes are back to normal"

# ------------------------------------- every other signal that ends it
# Each gives the terminal back from the handler, and the signal itself
# ends the program, with its own status.
kalmor_pid_in_pane() {
    pane_pid=$(tmx display -p '#{pane_pid}')
    pgrep -s "$pane_pid" -x kalmor | head -n 1
}
for sig in ILL TRAP SYS PIPE ALRM USR1 USR2 XCPU XFSZ VTALRM PROF STKFLT; do
    number=$(python3 -c "import signal; print(getattr(signal, 'SIG$sig', 0))")
    [ "$number" -gt 0 ] || { echo "ok: SIG$sig: no such signal here"; continue; }
    start "$WORK/dict" "ulimit -c 0;"
    expect_rows "SIG$sig: start-up" 1 1 <<EOF
검색단어  : _
EOF
    kalmor_pid=$(kalmor_pid_in_pane)
    [ -n "$kalmor_pid" ] && kill -"$number" "$kalmor_pid"  # by number: not every kill knows STKFLT
    expect_attr_text "SIG$sig: the terminal's settings restored" "terminal restored"
    expect_attr_text "SIG$sig: status 128 + $number" "status $((128 + number))"
    expect_normal_modes "SIG$sig: the pane's modes are back to normal"
done

# ------------------------------------------------------ a stop, then fg
# The pane's terminal settings as kalmor left them: cooked (the shell's)
# or its own, which read each key as it comes and echo nothing.
expect_tty() {
    i=0
    while [ $i -lt 100 ]; do
        settings=$(stty -F "$(tmx display -p '#{pane_tty}')" -a 2>/dev/null)
        case $2 in
        cooked) want1=' icanon' want2=' echo ' ;;
        *) want1=' -icanon' want2=' -echo ' ;;
        esac
        if printf '%s\n' "$settings" | grep -q -- "$want1" && printf '%s\n' "$settings" | grep -q -- "$want2"; then
            echo "ok: $1"
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    fail "$1: the terminal's settings are $settings"
}
# Writes over the pane as a shell does while kalmor is stopped.
scribble() { printf '\033[2J\033[Hscribbled over\n' >"$(tmx display -p '#{pane_tty}')"; }

start "$WORK/dict"
keys a p p l e Enter
expect_rows "before a stop: a look-up" 3 3 <<EOF
찾은 단어 : APPLE
EOF
kalmor_pid=$(kalmor_pid_in_pane)
# SIGTSTP, as Ctrl+Z sends it: the terminal is given back, then kalmor stops.
[ -n "$kalmor_pid" ] && kill -TSTP "$kalmor_pid"
expect_normal_modes "SIGTSTP: the pane's modes are back to normal"
expect_tty "SIGTSTP: the terminal's settings are back" cooked
scribble
[ -n "$kalmor_pid" ] && kill -CONT "$kalmor_pid"
expect_rows "SIGCONT after SIGTSTP: the screen drawn again" 1 4 <<EOF
검색단어  : _
찾는 단어 : APPLE
찾은 단어 : APPLE
$TOP
EOF
expect_tty "SIGCONT after SIGTSTP: kalmor's own settings again" own
keys Down
expect_rows "SIGCONT after SIGTSTP: keys act again" 3 3 <<EOF
찾은 단어 : BOOK
EOF
# SIGSTOP cannot be caught: the shell takes the terminal back meanwhile.
[ -n "$kalmor_pid" ] && kill -STOP "$kalmor_pid"
stty -F "$(tmx display -p '#{pane_tty}')" sane
scribble
[ -n "$kalmor_pid" ] && kill -CONT "$kalmor_pid"
expect_rows "SIGCONT after SIGSTOP: the screen drawn again" 0 4 <<EOF
  F1 : 도움말  ESC : Quit  ^^;
검색단어  : _
찾는 단어 :
찾은 단어 : BOOK
$TOP
EOF
expect_tty "SIGCONT after SIGSTOP: kalmor's own settings again" own
keys Down
expect_rows "SIGCONT after SIGSTOP: keys act again" 3 3 <<EOF
찾은 단어 : LONG
EOF
keys Escape
expect_rows "after the stops: Esc, the terminal restored, status 0" 0 2 <<EOF
kalmor dictionary for 200LX  Ver $KALMOR_VERSION
terminal restored
status 0
EOF
expect_normal_modes "after the stops: the pane's modes are back to normal"

# ----------------------------------------- a rebuild while kalmor is open
# The text is rewritten in place (shorter, as an editor saves it) and
# kalmidx rebuilds the index while kalmor waits for a key, its wait cut
# short by the notice of the change: kalmor goes on answering from the
# new files, every key typed after it taken once, and leaves as ever.
mkdir -p "$WORK/rebuild/kalmor"
cp "$WORK/dict/kalmor/"* "$WORK/rebuild/kalmor/"
start "$WORK/rebuild"
keys a p p l e Enter
expect_rows "before the rebuild: a look-up" 3 3 <<EOF
찾은 단어 : APPLE
EOF
printf 'ANT/an insect\r\nBEE/makes honey\r\n' > "$WORK/rebuild/kalmor/kalmor.txt"
if (cd "$WORK/rebuild" && "$KALMIDX" </dev/null >/dev/null); then
    echo "ok: kalmidx rebuilt the index while kalmor was open"
else
    fail "kalmidx failed while kalmor was open"
fi
keys b o o k Enter Down Down Up z z z Enter
expect_rows "after the rebuild: look-ups and moves go on" 1 3 <<EOF
검색단어  : _
찾는 단어 : ZZZ
근접 단어 : BEE
EOF
expect_rows "after the rebuild: the frame is intact" 4 4 <<EOF
$TOP
EOF
keys Escape
expect_rows "after the rebuild: Esc, the terminal restored, status 0" 0 2 <<EOF
kalmor dictionary for 200LX  Ver $KALMOR_VERSION
terminal restored
status 0
EOF
expect_normal_modes "after the rebuild: the pane's modes are back to normal"

# ---------------------------------------------------------- a fatal error
# After the message, one line on standard error names the file looked for
# and why it is not there, and says how to make it; it stays on the screen.
start "$WORK/empty"
expect_rows "no dictionary: Error 1 on a cleared screen, status 1" 0 3 <<EOF


 Error 1 (  )

EOF
if tmx capture-pane -p -J | grep -qF "kalmor: cannot open $WORK/empty/kalmor/kalmor.txt (No such file or directory); " &&
    tmx capture-pane -p | grep -qx 'status 1'; then
    echo "ok: then the path tried, the reason and what to do"
else
    fail "no line on the missing dictionary after Error 1"
    tmx capture-pane -p | sed 's/^/    /'
fi

# ------------------------------------------------ --help, --version, usage
# Answered before anything is opened: no dictionary is needed, and no
# display or terminal either.
out=$(cd "$WORK/empty" && env -u DISPLAY -u WAYLAND_DISPLAY "$KALMOR" --help </dev/null 2>&1)
status=$?
if [ $status -eq 0 ] && printf '%s\n' "$out" | head -n 1 | grep -qx 'usage: kalmor \[--help | --version\]' &&
    printf '%s' "$out" | grep -qF "(here $WORK/empty/kalmor)"; then
    echo "ok: --help prints the usage and the folder, status 0"
else
    fail "--help: status $status, said: $out"
fi
out=$(cd "$WORK/empty" && env -u DISPLAY -u WAYLAND_DISPLAY "$KALMOR" --version </dev/null 2>&1)
[ $? -eq 0 ] && [ "$out" = "kalmor 0.3" ] && echo "ok: --version" || fail "--version said: $out"
for args in "kalmor.txt" "-h" "--help --version"; do
    case $args in
    --help*) first='kalmor: --help and --version each go alone' ;;
    *) first="kalmor: unknown argument \"$args\"" ;;
    esac
    # shellcheck disable=SC2086
    err=$(cd "$WORK/empty" && env -u DISPLAY -u WAYLAND_DISPLAY "$KALMOR" $args </dev/null 2>&1 >/dev/null)
    status=$?
    if [ $status -eq 2 ] && [ "$(printf '%s\n' "$err" | sed -n 1p)" = "$first" ] &&
        printf '%s\n' "$err" | sed -n 2p | grep -qx 'usage: kalmor \[--help | --version\]'; then
        echo "ok: kalmor $args: what is wrong, then the usage on standard error, status 2"
    else
        fail "kalmor $args: status $status, said: $err"
    fi
done

# ------------------------------------------------- no terminal, no display
out=$(cd "$WORK/dict" && env -u DISPLAY -u WAYLAND_DISPLAY "$KALMOR" </dev/null 2>&1 >/dev/null)
status=$?
if [ $status -eq 1 ] && printf '%s' "$out" | grep -q 'kalmor cannot start: there is no display for its window'; then
    echo "ok: without a terminal or a display it says why and exits 1"
else
    fail "without a terminal or a display: status $status, said: $out"
fi

[ $failures -eq 0 ] || { echo "$failures check(s) failed; the run's files are in $WORK"; exit 1; }
# The last pane's server goes before its folder (the trap finds none then).
tmx kill-server 2>/dev/null
rm -rf "$WORK"
echo "all terminal checks passed"
