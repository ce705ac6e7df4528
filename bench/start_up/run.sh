#!/bin/sh
# kalmor's start-up beside the programs a user would compare it with:
# the first terminal screen against `less -f` on the sample dictionary's
# text, warm and then cold (the programs' files evicted from the page
# cache before every run), and failing when a terminal run maps a
# windowing or sound library (first_screen.py); then the start-up to the
# window under Xvfb (window_start.py).  Each OTHER_KALMOR given (an older
# build, say) is timed beside BUILD_DIR's in every step, so that a change
# is measured in one run, and the window is seen not to start slower.
# Targets: the first terminal screen within 1.5x of less -f, no window
# library in a terminal run.  Figures: README.md.
#
#     bench/start_up/run.sh [BUILD_DIR [RUNS [OTHER_KALMOR...]]]   (defaults: build, 21)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" 2>/dev/null && pwd) || { echo "no build folder ${1:-$ROOT/build}"; exit 1; }
RUNS=${2:-21}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
KALMOR=$BUILD/kalmor
SAMPLE=$BUILD/sample
[ -x "$KALMOR" ] && [ -f "$SAMPLE/kalmor/kalmor.idx" ] ||
    { echo "no $KALMOR or $SAMPLE/kalmor/kalmor.idx: build first (cmake --build $BUILD)"; exit 1; }

status=0
echo "== first terminal screen, warm"
python3 "$HERE/first_screen.py" --runs "$RUNS" "$SAMPLE" "$KALMOR" "$@" || status=1
echo "== first terminal screen, cold"
python3 "$HERE/first_screen.py" --cold --runs "$RUNS" "$SAMPLE" "$KALMOR" "$@" || status=1
echo "== window"
if command -v Xvfb >/dev/null 2>&1; then
    python3 "$HERE/window_start.py" --runs "$RUNS" "$SAMPLE" "$KALMOR" "$@" || status=1
else
    echo "skipped: Xvfb is not installed"
fi
exit $status
