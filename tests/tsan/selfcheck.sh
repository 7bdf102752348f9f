#!/usr/bin/env bash
# Runs every case of tsan_selfcheck with the build's suppressions: an "ordered" case must end
# with exit 0 and no report, a "racy" one must be reported, with the program's own function in
# the report.   usage: selfcheck.sh PATH_TO_tsan_selfcheck PATH_TO_tsan.supp
# The sanitizer sees a race only in the interleavings where it still holds the first access when
# the second comes, which Qt's threads' timing decides: a racy case gets up to five runs, and one
# report is enough. A suppression or hand-over that hides the race hides it in every run.
set -uo pipefail
exe=${1:?} supp=${2:?}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
failed=0
# run NAME: one run of the case; sets status and reports
run() {
    rm -f "$logs"/report.*
    TSAN_OPTIONS="suppressions=$supp:halt_on_error=0:exitcode=66:log_path=$logs/report" \
        "$exe" "$1" >/dev/null
    status=$?
    reports=$(cat "$logs"/report.* 2>/dev/null)
}
for name in $("$exe"); do
    case "$name" in
    ordered-*)
        run "$name"
        if [ "$status" -ne 0 ] || [ -n "$reports" ]; then
            echo "FAIL $name: exit $status, reported:"; echo "$reports"; failed=1
        else echo "ok   $name: no report"; fi ;;
    racy-*)
        found=0
        for attempt in 1 2 3 4 5; do
            run "$name"
            if [ "$status" -eq 66 ] && grep -q "selfcheck.cpp" <<<"$reports"; then
                found=$attempt; break
            fi
        done
        if [ "$found" -eq 0 ]; then
            echo "FAIL $name: exit $status, the race was not reported in the program's code"
            failed=1
        else echo "ok   $name: reported (run $found)"; fi ;;
    esac
done
exit "$failed"
