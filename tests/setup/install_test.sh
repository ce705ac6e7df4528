#!/usr/bin/env bash
# `cmake --install` into a fresh prefix: the programs (kalmor with its
# window module), the sample
# dictionary under share/kalmor/ with the index the build made, and the
# kalmor-sample wrapper, which runs the kalmor beside it in that folder
# (also when called through a link from elsewhere).
#
#     install_test.sh CMAKE BUILD_DIR WORK_DIR
set -u
CMAKE=$1
BUILD=$(cd "$2" && pwd)
WORK=$3
# A folder of this run's own: two runs at once never share one.
mkdir -p "$(dirname "$WORK")"
WORK=$(mktemp -d "$WORK.XXXXXX") || exit 1
WORK=$(cd "$WORK" && pwd)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$CMAKE" --install "$BUILD" --prefix "$WORK/prefix" >"$WORK/install.log" 2>&1 ||
    { cat "$WORK/install.log"; echo "FAIL: cmake --install"; exit 1; }
P=$WORK/prefix
for f in bin/kalmor bin/kalmidx bin/kalmprep bin/kalmor-sample \
         share/kalmor/kalmor/kalmor.txt share/kalmor/kalmor/kalmor.idx share/kalmor/kalmor/LICENSES.md \
         share/man/man1/kalmor.1 share/man/man1/kalmidx.1 share/man/man1/kalmprep.1; do
    [ -f "$P/$f" ] || fail "$f is not installed"
done
[ -x "$P/bin/kalmor-sample" ] || fail "kalmor-sample is not executable"
# bin/kalmor is a link to the program's file in lib/kalmor/, beside its
# window module (when the build has a window), where the program looks
# for it: with a display named, it loads and only the display is missing.
[ "$(readlink "$P/bin/kalmor")" = ../lib/kalmor/kalmor ] || fail "bin/kalmor is not a link to ../lib/kalmor/kalmor"
[ -x "$P/lib/kalmor/kalmor" ] || fail "lib/kalmor/kalmor is not installed"
if [ -f "$BUILD/kalmor-window.so" ]; then
    [ -f "$P/lib/kalmor/kalmor-window.so" ] || fail "the window module is not installed"
    err=$(cd "$WORK" && env -u WAYLAND_DISPLAY DISPLAY=unix:424242 "$P/bin/kalmor" </dev/null 2>&1)
    case $err in
        *"there is no display for its window"*) ;;
        *) fail "the installed kalmor did not load its module: '$err'" ;;
    esac
fi
cmp -s "$P/share/kalmor/kalmor/kalmor.idx" "$BUILD/sample/kalmor/kalmor.idx" ||
    fail "the installed index is not the one the build made"
# One offset a line: the index fits the text it was made from.
lines=$(grep -c '' "$P/share/kalmor/kalmor/kalmor.txt")
size=$(wc -c <"$P/share/kalmor/kalmor/kalmor.idx")
[ "$size" -ge $((4 * lines)) ] && [ "$size" -le $((4 * lines + 4)) ] ||
    fail "index of $size bytes for $lines lines"

# The wrapper, copied beside a stand-in kalmor that tells where it runs.
mkdir -p "$WORK/fake/bin" "$WORK/fake/share/kalmor" "$WORK/elsewhere" "$WORK/links"
cp "$P/bin/kalmor-sample" "$WORK/fake/bin/"
printf '#!/bin/sh\necho "in $(pwd) with $*"\n' >"$WORK/fake/bin/kalmor"
chmod +x "$WORK/fake/bin/kalmor"
ln -s "$WORK/fake/bin/kalmor-sample" "$WORK/links/kalmor-sample"
want="in $WORK/fake/share/kalmor with --version"
for how in "$WORK/fake/bin/kalmor-sample" "$WORK/links/kalmor-sample"; do
    got=$(cd "$WORK/elsewhere" && "$how" --version)
    [ "$got" = "$want" ] || fail "$how: '$got', not '$want'"
done
rm -rf "$WORK/fake/share"
if err=$(cd "$WORK/elsewhere" && "$WORK/fake/bin/kalmor-sample" 2>&1); then
    fail "kalmor-sample ran without its sample"
fi
case $err in *"not installed"*) ;; *) fail "kalmor-sample without its sample said '$err'" ;; esac

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
rm -rf "$WORK"
echo "all checks passed"
