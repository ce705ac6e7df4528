#!/usr/bin/env bash
# Sets everything up and runs every test: installs missing packages
# (through sudo when not root), builds as the owner of the clone, runs the
# test suite (the browser page's test builds the page with Emscripten
# and drives it in headless Chromium; the DOS test builds the DOS programs
# and runs them in DOSBox); runs each fuzz target on its seed
# corpus for a short time; then runs the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer. Last, it fails when
# the tests left anything in the home folder or the temporary folder.
#
#     bash test.sh            the whole suite (CI runs this)
#     bash test.sh --native   the same without the tests that need the
#                             browser page's or the DOS build's tools, and
#                             without installing those (CTest labels
#                             "browser" and "dos")
set -euo pipefail
cd "$(dirname "$0")"
native=no
case "${1:-}" in
"") ;;
--native) native=yes ;;
*)
    echo "usage: bash test.sh [--native]" >&2
    exit 2
    ;;
esac
. tools/deps.sh
. tools/litter.sh
if [ $native = yes ]; then
    need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    leave_out='browser|dos'
else
    need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}" \
        "${DOS_BUILD_PACKAGES[@]}"
    # Without DOSBox the DOS test skips; everything else runs.
    want_packages "${DOS_TEST_PACKAGES[@]}"
    leave_out=
fi
build_as_clone_owner "$0" "$@"
jobs=$(nproc)
# Tests carry their own timeouts; this one is for any test that has none,
# so that nothing can hang the run.
timeout=300

mkdir -p build
litter_snapshot build/litter-before

echo "== build and test (Release)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout "$timeout" ${leave_out:+-LE "$leave_out"}

echo "== fuzz (each target 20 s on its seed corpus)"
bash tests/fuzz/run_ci.sh 20

echo "== build and test (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMOR_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --timeout "$timeout" -LE "no-sanitize${leave_out:+|$leave_out}"

echo "== nothing left behind in the home or temporary folder"
litter_check build/litter-before
