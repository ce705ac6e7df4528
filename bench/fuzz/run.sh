#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, -DKALMOR_FUZZ=ON) and runs each for
# a given time, targets side by side, then prints executions and findings
# per target.  Not run by CI (tests/fuzz/run_ci.sh runs a short pass).
#
#   bench/fuzz/run.sh [SECONDS] [TARGET...]     default 600 s, every target
#
# Environment: WORKERS (processes per target; default nproc / targets),
# BUILD (build folder; default build-fuzz).  Each target keeps its growing
# corpus in $BUILD/fuzz-work/<target>/corpus (the committed seeds in
# tests/fuzz/corpus/<target> are read, never written) and its findings
# (crash-, leak-, timeout-, oom- files) in $BUILD/fuzz-work/<target>/.
# Exit status 1 when anything was found, or a target ran no input.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(lookup render config editor offsets viewer)
build=${BUILD:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
cores=$(nproc)
workers=${WORKERS:-$(( cores / ${#targets[@]} ))}
[ "$workers" -ge 1 ] || workers=1

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALMOR_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$cores" --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null

# Inputs longer than this add nothing a shorter one cannot reach, and
# cost: a key is a redraw of the whole line, a page walks the text.
flags_of() {
    case $1 in
        editor|viewer) echo -max_len=1024 ;;
        render) echo -max_len=1024 ;;
        lookup) echo -max_len=8192 ;;   # lines past the 2999 bytes kept, and an index
    esac
}

pids=()
for t in "${targets[@]}"; do
    work=$build/fuzz-work/$t
    mkdir -p "$work/corpus"
    rm -f "$work"/run-*.log
    for w in $(seq 1 "$workers"); do
        "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 $(flags_of "$t") \
            -artifact_prefix="$work/" "$work/corpus" "$root/tests/fuzz/corpus/$t" \
            >"$work/run-$w.log" 2>&1 &
        pids+=($!)
    done
done
status=0
for p in "${pids[@]}"; do wait "$p" || true; done

printf '%-8s %7s %12s %10s %8s %8s\n' target workers executions exec/s corpus findings   # exec/s: all workers
for t in "${targets[@]}"; do
    work=$build/fuzz-work/$t
    execs=0; rate=0
    for log in "$work"/run-*.log; do
        e=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        r=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
        execs=$(( execs + ${e:-0} )); rate=$(( rate + ${r:-0} ))
    done
    corpus=$(find "$work/corpus" -type f | wc -l)
    findings=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    printf '%-8s %7d %12d %10d %8d %8d\n' "$t" "$workers" "$execs" "$rate" "$corpus" "$findings"
    # A target that ran nothing (it died before its first input, or a
    # handler of the code under test took the fuzzer's own signal) found
    # nothing because it looked at nothing: that is a failure too.
    if [ "$execs" -eq 0 ]; then
        status=1
        echo "    $t ran no input; the end of its log:"
        tail -n 5 "$work"/run-1.log 2>/dev/null | sed 's/^/    /'
    fi
    if [ "$findings" -gt 0 ]; then
        status=1
        find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) \
            -printf '    %p\n'
        grep -h -m3 -E 'check failed|ERROR: |runtime error' "$work"/run-*.log | sed 's/^/    /' || true
    fi
done
exit $status
