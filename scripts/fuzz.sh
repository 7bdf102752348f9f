#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time, starting from the
# seeds the unit tests wrote (scripts/test.sh has them write to build/fuzz-seeds) and from the
# corpus earlier runs kept: fuzz.sh [seconds per parser] [seconds per picture format], or
# fuzz.sh build to build them only. The display decode is fuzzed once per format of
# tests/fuzz/decoders.txt, each with its own seeds, corpus and time. The targets run side by
# side, as many at once as there are cores and as fit in memory at their memory bound each
# (VV_FUZZ_JOBS sets another number). A crash, leak, timeout or memory blow-up fails the run and
# leaves its input in build-fuzz/found-<target>-*, to be turned into a regression test; a merely
# slow input is kept there too and reported, without failing the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_only=0
if [[ ${1:-} == build ]]; then
    build_only=1
    shift
fi
seconds=${1:-60}
decoder_seconds=${2:-25}
rss_limit_mb=3072
dir="$root/build-fuzz"
targets=(entryname wildcard ziplisting archivelisting ini quickpng quickwebp decodereply)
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
((build_only)) && exit 0

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The leaks that lie wholly inside the system's libraries, as for the tests.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

# As many at once as there are cores, and no more than fit in the memory there is with each at
# its bound and a quarter of the memory left for everything else.
at_once=${VV_FUZZ_JOBS:-}
if [[ -z $at_once ]]; then
    total_mb=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)
    at_once=$((total_mb * 3 / 4 / rss_limit_mb))
    ((at_once <= $(nproc))) || at_once=$(nproc)
    ((at_once >= 1)) || at_once=1
fi

# fuzz TARGET: one target's run; its output in build-fuzz/fuzz_TARGET.log.
fuzz() {
    local t=$1 time=$seconds
    [[ $t == decode_* ]] && time=$decoder_seconds
    local corpus="$dir/corpus/$t" seeds="$root/build/fuzz-seeds/$t" extra=()
    # libarchive's 7z reader asks for arrays as large as a header's counts claim (gigabytes, for
    # a file of a hundred bytes) before it reads them, and gives up on the next read: zeroed
    # pages that are never touched. The listing fuzzer keeps its 3 GB bound on what the process
    # holds; a single request may be larger (tst_streamarchive hugeCountsInA7zHeader keeps such a
    # file's peak in the viewer small).
    [[ $t == archivelisting ]] && extra=(-malloc_limit_mb=65536)
    mkdir -p "$corpus" "$seeds"
    "$dir/tests/fuzz/fuzz_$t" -max_total_time="$time" -timeout=60 -report_slow_units=20 \
        -rss_limit_mb="$rss_limit_mb" "${extra[@]}" -print_final_stats=1 \
        -artifact_prefix="$dir/found-$t-" "$corpus" "$seeds" >"$dir/fuzz_$t.log" 2>&1
}

# The parsers (the longer runs) first, so the last to start are the short ones.
echo "fuzzing ${#targets[@]} targets, $at_once at once: $seconds s per parser, $decoder_seconds s per picture format"
declare -A status_of=()
declare -A target_of=()
for t in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= at_once)); do
        if wait -n -p done_pid; then status_of[${target_of[$done_pid]}]=0
        else status_of[${target_of[$done_pid]}]=$?; fi
    done
    fuzz "$t" &
    target_of[$!]=$t
done
while (($(jobs -rp | wc -l) > 0)); do
    if wait -n -p done_pid; then status_of[${target_of[$done_pid]}]=0
    else status_of[${target_of[$done_pid]}]=$?; fi
done

failed=0
for t in "${targets[@]}"; do
    time=$seconds
    [[ $t == decode_* ]] && time=$decoder_seconds
    echo "fuzz_$t: ${time} s"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|INFO: Seed|#[0-9]+ +DONE)' \
        "$dir/fuzz_$t.log" || true
    if ls "$dir/found-$t-slow-unit-"* >/dev/null 2>&1; then
        echo "fuzz_$t: slow inputs kept: $(ls "$dir/found-$t-slow-unit-"*)"
    fi
    if ls "$dir/found-$t-"{crash,leak,timeout,oom}-* >/dev/null 2>&1; then
        echo "fuzz_$t found a failing input: $(ls "$dir/found-$t-"{crash,leak,timeout,oom}-* 2>/dev/null)" >&2
        failed=1
    elif ((${status_of[$t]:-1} != 0)); then
        echo "fuzz_$t ended with status ${status_of[$t]:-unknown}; its output is in $dir/fuzz_$t.log" >&2
        failed=1
    fi
done
exit "$failed"
