#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time, starting from the
# seeds the unit tests wrote (scripts/test.sh has them write to build/fuzz-seeds) and from the
# corpus earlier runs kept: fuzz.sh [seconds per target]. A crash fails the run and leaves its
# input in build-fuzz/crash-<target>-*, to be turned into a regression test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$root/build-fuzz"
targets=(entryname wildcard ziplisting ini)
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVV_FUZZ=ON >/dev/null
available=()
for t in "${targets[@]}"; do
    if cmake --build "$dir" --target help | grep -q "fuzz_$t"; then available+=("$t"); fi
done
cmake --build "$dir" -j "$(nproc)" --target "${available[@]/#/fuzz_}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for t in "${available[@]}"; do
    corpus="$dir/corpus/$t"
    seeds="$root/build/fuzz-seeds/$t"
    mkdir -p "$corpus" "$seeds"
    echo "fuzz_$t: ${seconds} s"
    "$dir/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
        -print_final_stats=1 -artifact_prefix="$dir/crash-$t-" "$corpus" "$seeds" 2>&1 |
        grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|INFO: Seed|#[0-9]+ +DONE)' || true
    if ls "$dir/crash-$t-"* >/dev/null 2>&1; then
        echo "fuzz_$t found a failing input: $(ls "$dir/crash-$t-"*)" >&2
        exit 1
    fi
done
