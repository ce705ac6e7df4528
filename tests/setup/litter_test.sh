#!/usr/bin/env bash
# tools/litter.sh in a made-up home and temporary folder: what is new in
# either after the snapshot fails the check and is named, a file with a
# space in its name too; what was there before, what changed inside the
# clone and nothing at all pass.
#
#     litter_test.sh LITTER_SH WORK_DIR
set -u
LITTER=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
WORK=$2
mkdir -p "$(dirname "$WORK")"
WORK=$(mktemp -d "$WORK.XXXXXX") || exit 1
WORK=$(cd "$WORK" && pwd)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$WORK/home/.cache/old" "$WORK/tmp" "$WORK/home/clone/build"
cd "$WORK/home/clone" || exit 1
export HOME=$WORK/home TMPDIR=$WORK/tmp
. "$LITTER"

litter_snapshot build/before
echo >"$WORK/home/clone/build/made-by-the-build"
touch "$WORK/home/.cache/old"
litter_check build/before 2>"$WORK/err" || fail "nothing new, yet: $(cat "$WORK/err")"

mkdir -p "$WORK/home/.config/chromium/Crash Reports" "$WORK/tmp/tmux-0"
: >"$WORK/tmp/tmux-0/socket"
if litter_check build/before 2>"$WORK/err"; then
    fail "new files passed"
fi
for p in "$WORK/home/.config/chromium/Crash Reports" "$WORK/tmp/tmux-0/socket"; do
    grep -qxF "  $p" "$WORK/err" || fail "not named: $p"
done
grep -q "made-by-the-build\|/old$" "$WORK/err" && fail "named what is not new: $(cat "$WORK/err")"

[ $failures -eq 0 ] || { echo "$failures check(s) failed; the run's files are in $WORK"; exit 1; }
rm -rf "$WORK"
echo "all checks passed"
