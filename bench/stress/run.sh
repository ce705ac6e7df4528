#!/bin/bash
# Runs the whole test suite again and again on a loaded machine, to bring
# out tests that depend on timing, on each other or on leftovers.
#
# Builds once, then runs `ctest -j JOBS` RUNS times in a row while JOBS
# busy loops keep every core occupied, and prints how many runs failed
# and which tests failed in them (with how often).  The output of every
# failed run is kept under the log folder.  Exit status 0 only when no
# run failed.  Not run by CI.
#
# usage: bench/stress/run.sh [RUNS] [BUILD_DIR]     (defaults: 30, build-stress)
# environment: STRESS_JOBS        parallel tests and busy loops (default: nproc)
#              STRESS_SANITIZE    ON: build with the sanitizers (default OFF)
#              STRESS_CTEST_ARGS  more ctest arguments, e.g. "-LE no-sanitize"
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-30}
build=${2:-$root/build-stress}
jobs=${STRESS_JOBS:-$(nproc)}
sanitize=${STRESS_SANITIZE:-OFF}
extra=${STRESS_CTEST_ARGS:-}

case "$runs" in '' | *[!0-9]*) echo "RUNS must be a number: $runs" >&2; exit 2 ;; esac

echo "== build ($build, sanitizers $sanitize)"
build_type=Release
[ "$sanitize" = ON ] && build_type=RelWithDebInfo
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=$build_type -DKALMOR_SANITIZE="$sanitize" >/dev/null || exit 1
cmake --build "$build" -j"$jobs" >/dev/null || { echo "build failed" >&2; exit 1; }

logs=$build/stress-logs
rm -rf "$logs"
mkdir -p "$logs"

# The load: one busy loop a core, each ended by its own id on the way out.
loops=()
stop_load() {
    for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${loops[@]}"; do wait "$pid" 2>/dev/null; done
    loops=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$jobs"); do
    (while :; do :; done) &
    loops+=($!)
done

echo "== $runs runs of the suite, -j$jobs, $jobs busy loops"
failed_runs=0
: >"$logs/failed-tests"
start=$(date +%s)
for i in $(seq "$runs"); do
    log=$logs/run-$i.log
    t0=$(date +%s)
    # shellcheck disable=SC2086
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$build" -j"$jobs" --timeout 300 --output-on-failure $extra >"$log" 2>&1
    status=$?
    t1=$(date +%s)
    # ctest lists each failed test as "  <number> - <name> (<reason>)".
    failed=$(sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \(.*\)$/\1/p')
    if [ $status -ne 0 ] || [ -n "$failed" ]; then
        failed_runs=$((failed_runs + 1))
        echo "run $i: FAILED ($((t1 - t0)) s) ${failed:-(no test named: see $log)}" | tr '\n' ' '
        echo
        [ -n "$failed" ] && printf '%s\n' "$failed" >>"$logs/failed-tests"
    else
        echo "run $i: ok ($((t1 - t0)) s)"
        rm -f "$log"
    fi
done
stop_load

echo "== $failed_runs of $runs runs failed ($(( $(date +%s) - start )) s in all)"
if [ -s "$logs/failed-tests" ]; then
    echo "failed tests (times failed, name):"
    sed 's/ *(.*)$//' "$logs/failed-tests" | sort | uniq -c | sort -rn
    echo "logs of the failed runs: $logs"
fi
[ $failed_runs -eq 0 ]
