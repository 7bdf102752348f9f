#!/usr/bin/env bash
# Builds the ThreadSanitizer flavour (build-tsan) and runs the tests there: tsan.sh [ctest args].
# Qt's hand-overs between threads are told to the sanitizer by code linked into every program of
# that build (tests/tsan); tests/tsan.supp holds what lies wholly inside Qt, glibc, GLib or
# libdbus. A report ends the program that met it (exit code 66) and is kept in
# build-tsan/tsan-reports: any report fails the run. Tests start copies of the viewer and other
# programs, so a forked child may go on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" tsan
reports="$root/build-tsan/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
status=0
(cd "$root/build-tsan" &&
    TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:halt_on_error=1:exitcode=66:die_after_fork=0:log_path=$reports/report" \
    ctest --output-on-failure --timeout 900 "$@") || status=$?
if compgen -G "$reports/report.*" >/dev/null; then
    cat "$reports"/report.* >&2
    echo "ThreadSanitizer reported; the reports are in $reports" >&2
    status=1
fi
exit "$status"
