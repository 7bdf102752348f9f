#!/usr/bin/env bash
# Runs every case of tsan_selfcheck with the build's suppressions: an "ordered" case must end
# with exit 0 and no report, a "racy" one must be reported, with the program's own function in
# the report.   usage: selfcheck.sh PATH_TO_tsan_selfcheck PATH_TO_tsan.supp
set -uo pipefail
exe=${1:?} supp=${2:?}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
failed=0
for name in $("$exe"); do
    rm -f "$logs"/report.*
    TSAN_OPTIONS="suppressions=$supp:halt_on_error=0:exitcode=66:log_path=$logs/report" \
        "$exe" "$name" >/dev/null
    status=$?
    reports=$(cat "$logs"/report.* 2>/dev/null)
    case "$name" in
    ordered-*)
        if [ "$status" -ne 0 ] || [ -n "$reports" ]; then
            echo "FAIL $name: exit $status, reported:"; echo "$reports"; failed=1
        else echo "ok   $name: no report"; fi ;;
    racy-*)
        if [ "$status" -ne 66 ] || ! grep -q "selfcheck.cpp" <<<"$reports"; then
            echo "FAIL $name: exit $status, the race was not reported in the program's code"
            failed=1
        else echo "ok   $name: reported"; fi ;;
    esac
done
exit "$failed"
