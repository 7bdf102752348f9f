#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: once as built for users, once under
# AddressSanitizer and UndefinedBehaviorSanitizer, once under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
# The unit tests' fixtures are kept as seeds for the fuzz targets run at the end.
rm -rf "$root/build/fuzz-seeds"
(cd "$root/build" && VV_FUZZ_SEEDS="$root/build/fuzz-seeds" ctest --output-on-failure --timeout 600)
"$root/scripts/build.sh" sanitize
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$root/build-asan" && ctest --output-on-failure --timeout 900)
# The same tests under ThreadSanitizer, in a build of their own; any report fails the run.
"$root/scripts/tsan.sh"
# The parsers of outside input and the display decode of every picture format, fuzzed for a
# short fixed time each.
"$root/scripts/fuzz.sh" "${VV_FUZZ_SECONDS:-45}" "${VV_FUZZ_DECODER_SECONDS:-25}"
