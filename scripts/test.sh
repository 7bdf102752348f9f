#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: once as built for users, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once under ThreadSanitizer, then the fuzzers.
# The flavours are built one after another (release, ThreadSanitizer, whose tests take longest,
# then AddressSanitizer), each with every core, and each one's tests start as soon as it is built,
# beside the next build: ctest -j with every core, the end-to-end tests of a
# flavour one at a time (their resource lock). The fuzzers run side by side once the release
# tests have written their seeds. What runs in the background writes build-logs/<phase>.log,
# printed when the phase ends; the last lines give each phase's wall time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
logs="$root/build-logs"
rm -rf "$logs"
mkdir -p "$logs"
: >"$logs/times"
begun=$SECONDS

# timed NAME COMMAND...: runs COMMAND and writes its wall time, when it began (seconds since the
# command started) and its outcome to the times file.
timed() {
    local name=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    local outcome=ok
    ((status == 0)) || outcome="FAILED (exit $status)"
    printf '%-16s %6d s   from %5d s   %s\n' "$name" $((SECONDS - start)) $((start - begun)) \
        "$outcome" >>"$logs/times"
    return "$status"
}

# background NAME COMMAND...: timed, in the background, its output in build-logs/NAME.log.
declare -A running=()
background() {
    timed "$@" >"$logs/$1.log" 2>&1 &
    running[$1]=$!
}
# finish NAME: waits for a background phase, prints its output; fails as it failed.
failures=0
finish() {
    local status=0
    wait "${running[$1]}" || status=$?
    unset "running[$1]"
    echo "=== $1 ==="
    cat "$logs/$1.log"
    if ((status != 0)); then
        echo "=== $1 failed (exit $status); its output is above and in $logs/$1.log" >&2
        failures=$((failures + 1))
    fi
}

# killtree PID: ends a process and everything it started.
killtree() {
    local child
    for child in $(pgrep -P "$1" || true); do killtree "$child"; done
    kill "$1" 2>/dev/null || true
}
report() {
    local status=$?
    for name in "${!running[@]}"; do killtree "${running[$name]}"; done
    echo
    echo "Phase wall times (side by side where the order allows):"
    cat "$logs/times"
    printf '%-16s %6d s\n' total $((SECONDS - begun))
    exit "$status"
}
trap report EXIT

timed setup "$root/scripts/setup.sh"
timed format "$root/scripts/format.sh" --check

timed "build release" "$root/scripts/build.sh" release
# The unit tests' fixtures are kept as seeds for the fuzz targets run at the end.
rm -rf "$root/build/fuzz-seeds"
run_release() {
    cd "$root/build" &&
        VV_FUZZ_SEEDS="$root/build/fuzz-seeds" ctest -j"$(nproc)" --output-on-failure --timeout 600
}
background "tests release" run_release

# The same tests under ThreadSanitizer, in a build of their own; any report fails the run. Its
# tests take longest, so they start before the other sanitizer's.
timed "build tsan" "$root/scripts/build.sh" tsan
background "tests tsan" "$root/scripts/tsan.sh"

timed "build asan" "$root/scripts/build.sh" sanitize
run_asan() {
    cd "$root/build-asan" &&
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1" \
            LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
            UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
            ctest -j"$(nproc)" --output-on-failure --timeout 900
}
background "tests asan" run_asan

# The parsers of outside input and the display decode of every picture format, fuzzed for a
# fixed time each, once the release tests have written the seeds.
timed "build fuzz" "$root/scripts/fuzz.sh" build
finish "tests release"
background fuzz "$root/scripts/fuzz.sh" "${VV_FUZZ_SECONDS:-45}" "${VV_FUZZ_DECODER_SECONDS:-25}"

finish "tests asan"
finish "tests tsan"
finish fuzz
((failures == 0))
