#!/usr/bin/env bash
# Second starts against one running copy of the real binary on a display of its own. First N
# plain starts (default 1000): before each, another window is put in front; each start must end
# with exit 0, open no window and raise the running copy, whose memory, descriptors and threads
# are printed every 100 starts. Then M starts with a path (default 200), each replacing the
# running copy: the script started every copy it replaces, so it reads each one's exit status.
# At the end: exactly one viewer, every replaced copy ended with exit 0, and once the last one
# is closed no lock or socket file is left in the runtime folder and no file in the scratch folder.
#   usage: bench/second_starts.sh [--plain N] [--replacing M] PATH_TO_Vavevizez
# Figures only: nothing here is a test. Run it without nice; say what else ran on the machine.
set -uo pipefail
plain=1000 replacing=200
while [ $# -gt 1 ]; do
    case $1 in
    --plain) plain=$2; shift 2 ;;
    --replacing) replacing=$2; shift 2 ;;
    *) break ;;
    esac
done
exe=${1:?usage: second_starts.sh [--plain N] [--replacing M] PATH_TO_Vavevizez}
. "$(dirname "$0")/../tests/e2e/session.sh"
portable_copy
start_display
scratch="$work/bin/temp"
lock="$XDG_RUNTIME_DIR/VwIumegqNqhSjyae_Ualnkxdaz.lock"
socket="$XDG_RUNTIME_DIR/VwIumegqNqhSjyae_Ualnkxdaz.sock"

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
fds() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
threads() { find "/proc/$1/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
# The processes running this copy of the binary, and the windows that copy pid shows.
viewers() {
    local p n=0
    for p in /proc/[0-9]*; do [ "$(readlink "$p/exe" 2>/dev/null)" = "$exe" ] && n=$((n + 1)); done
    echo "$n"
}
shown_by() { xdotool search --onlyvisible --pid "$1" --name "^${title}\$" 2>/dev/null | head -n1; }
shows_own() { [ -n "$(shown_by "$1")" ]; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

/usr/bin/convert -size 400x300 xc:'#ff0000' "$work/red.png"
/usr/bin/convert -size 400x300 xc:'#0000ff' "$work/blue.png"
echo "second starts: $plain plain, $replacing replacing; $(nproc) cores," \
     "load $(cut -d' ' -f1-3 /proc/loadavg) at start"

start "$work/red.png"; running=$last
if ! wait_for 30 shows_own "$running"; then echo "FAIL: no window within 30 s"; exit 1; fi
viewer_window=$(shown_by "$running")
xmessage -name other 'another window' &
other=$!; pids+=("$other")
wait_for 10 xdotool search --name '^other$' >/dev/null
other_window=$(xdotool search --name '^other$' | head -n1)
# The figures before are taken once the start-up's threads have ended (Qt's pool lets an idle
# thread go after 30 s).
sleep 35

# Plain starts.
printf '%6s %9s %4s %7s %7s %9s %8s %7s %s\n' starts rss_MB fds threads raised not_raised \
    nonzero windows "s/start"
rss0=$(rss_kb "$running"); fd0=$(fds "$running"); th0=$(threads "$running")
printf '%6d %9.1f %4d %7d %7s %9s %8s %7d\n' 0 "$(bc <<<"scale=1; $rss0 / 1024")" "$fd0" "$th0" - - - \
    "$(windows | wc -l)"
raised=0 missed=0 nonzero=0 more_windows=0 t0=$SECONDS
for i in $(seq "$plain"); do
    xdotool windowactivate --sync "$other_window" 2>/dev/null
    "$exe" >>"$work/app.log" 2>&1 || nonzero=$((nonzero + 1))
    if wait_for 3 active_is "$viewer_window"; then raised=$((raised + 1)); else missed=$((missed + 1)); fi
    if [ $((i % 100)) -eq 0 ] || [ "$i" -eq "$plain" ]; then
        w=$(windows | wc -l); [ "$w" -ne 1 ] && more_windows=$((more_windows + 1))
        printf '%6d %9.1f %4d %7d %7d %9d %8d %7d %.2f\n' "$i" \
            "$(bc <<<"scale=1; $(rss_kb "$running") / 1024")" "$(fds "$running")" \
            "$(threads "$running")" "$raised" "$missed" "$nonzero" "$w" \
            "$(bc <<<"scale=2; ($SECONDS - $t0) / $i")"
    fi
done
rss1=$(rss_kb "$running"); fd1=$(fds "$running"); th1=$(threads "$running")
check "every plain start ended with exit 0 ($nonzero did not)" [ "$nonzero" -eq 0 ]
check "every plain start raised the running copy ($missed did not)" [ "$missed" -eq 0 ]
check "no plain start opened a window" [ "$more_windows" -eq 0 ]
check "the running copy went on" alive "$running"
check "its memory after $plain raises within 10% of before ($((rss0 / 1024)) -> $((rss1 / 1024)) MB)" \
    [ "$(bc <<<"$rss1 * 10 <= $rss0 * 11")" -eq 1 ]
check "its descriptors did not grow ($fd0 -> $fd1)" [ "$fd1" -le "$fd0" ]
check "its threads did not grow ($th0 -> $th1)" [ "$th1" -le "$th0" ]
kill "$other" 2>/dev/null

# Starts with a path, each replacing the running copy once that one shows its window.
printf '%9s %6s %8s %9s %7s %s\n' replaced exit_0 nonzero not_ended viewers "s/replace"
codes=() bad=0 stuck=0 late=0 t0=$SECONDS
for j in $(seq "$replacing"); do
    picture=$work/blue.png; [ $((j % 2)) -eq 0 ] && picture=$work/red.png
    start "$picture"; next=$last
    if wait_for 30 dead "$running"; then
        wait "$running"; code=$?
        codes+=("$code")
        [ "$code" -ne 0 ] && { bad=$((bad + 1)); echo "replaced copy $j ($running) ended with $code"; }
    else
        stuck=$((stuck + 1)); echo "replaced copy $j ($running) still runs after 30 s"
    fi
    wait_for 30 shows_own "$next" || { late=$((late + 1)); echo "copy $j ($next) shows no window after 30 s"; }
    running=$next
    if [ $((j % 20)) -eq 0 ] || [ "$j" -eq "$replacing" ]; then
        printf '%9d %6d %8d %9d %7d %.2f\n' "$j" "$(printf '%s\n' "${codes[@]}" | grep -cx 0)" \
            "$bad" "$stuck" "$(viewers)" "$(bc <<<"scale=2; ($SECONDS - $t0) / $j")"
    fi
done
sleep 2
check "exactly one viewer process at the end ($(viewers))" [ "$(viewers)" -eq 1 ]
check "exactly one viewer window at the end ($(windows | wc -l))" [ "$(windows | wc -l)" -eq 1 ]
check "it is the last one started" alive "$running"
want='#FF0000'; [ $((replacing % 2)) -eq 1 ] && want='#0000FF'
check "it shows the last path ($(centre_colour))" [ "$(centre_colour)" = "$want" ]
all_ended_well() { [ "$bad" -eq 0 ] && [ "$stuck" -eq 0 ] && [ "${#codes[@]}" -eq "$replacing" ]; }
check "every replaced copy ended with exit 0 (${#codes[@]} ended, $bad not with 0, $stuck never)" \
    all_ended_well
check "every new copy showed its window ($late did not)" [ "$late" -eq 0 ]
check "the lock and the socket are there while it runs" test -e "$lock" -a -S "$socket"

xdotool windowactivate --sync "$(shown_by "$running")" 2>/dev/null
xdotool key e
wait_for 30 dead "$running"
wait "$running"; code=$?
check "the last copy closed with exit 0 (was $code)" [ "$code" -eq 0 ]
# The runtime folder may also hold what the desktop's message bus made there.
none_left() { [ -z "$(find "$XDG_RUNTIME_DIR" -name 'VwIumegqNqhSjyae_Ualnkxdaz*')" ]; }
check "no lock or socket file left (runtime folder: $(ls -A "$XDG_RUNTIME_DIR" | paste -sd' '))" \
    none_left
check "no file left in the scratch folder" [ -z "$(find "$scratch" -type f 2>/dev/null)" ]
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg); $passed passed, $failed failed"
[ "$failed" -eq 0 ]
