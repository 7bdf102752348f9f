#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time, starting from the
# seeds the unit tests wrote (scripts/test.sh has them write to build/fuzz-seeds) and from the
# corpus earlier runs kept: fuzz.sh [seconds per parser] [seconds per picture format]. The
# display decode is fuzzed once per format of tests/fuzz/decoders.txt, each with its own seeds,
# corpus and time. A crash, leak, timeout or memory blow-up fails the run and leaves its input
# in build-fuzz/found-<target>-*, to be turned into a regression test; a merely slow input is
# kept there too and reported, without failing the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
decoder_seconds=${2:-25}
dir="$root/build-fuzz"
targets=(entryname wildcard ziplisting archivelisting ini quickpng)
mapfile -t decoders < <(grep -E '^[a-z0-9]+$' "$root/tests/fuzz/decoders.txt")
if ((${#decoders[@]} == 0)); then
    echo "tests/fuzz/decoders.txt names no picture format" >&2
    exit 1
fi
targets+=("${decoders[@]/#/decode_}")
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVV_FUZZ=ON >/dev/null
# The set of targets is fixed: every one is built and run, and a missing one fails the run.
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
for t in "${targets[@]}"; do
    if [[ ! -x "$dir/tests/fuzz/fuzz_$t" ]]; then
        echo "fuzz_$t was not built: $dir/tests/fuzz/fuzz_$t is missing" >&2
        exit 1
    fi
done
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for t in "${targets[@]}"; do
    time=$seconds
    [[ $t == decode_* ]] && time=$decoder_seconds
    corpus="$dir/corpus/$t"
    seeds="$root/build/fuzz-seeds/$t"
    log="$dir/fuzz_$t.log"
    mkdir -p "$corpus" "$seeds"
    echo "fuzz_$t: ${time} s"
    status=0
    "$dir/tests/fuzz/fuzz_$t" -max_total_time="$time" -timeout=60 -report_slow_units=20 \
        -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$dir/found-$t-" \
        "$corpus" "$seeds" >"$log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|INFO: Seed|#[0-9]+ +DONE)' \
        "$log" || true
    if ls "$dir/found-$t-slow-unit-"* >/dev/null 2>&1; then
        echo "fuzz_$t: slow inputs kept: $(ls "$dir/found-$t-slow-unit-"*)"
    fi
    if ls "$dir/found-$t-"{crash,leak,timeout,oom}-* >/dev/null 2>&1; then
        echo "fuzz_$t found a failing input: $(ls "$dir/found-$t-"{crash,leak,timeout,oom}-* 2>/dev/null)" >&2
        exit 1
    fi
    if ((status != 0)); then
        echo "fuzz_$t ended with status $status; its output is in $log" >&2
        exit 1
    fi
done
