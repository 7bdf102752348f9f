#!/usr/bin/env bash
# The real binary in a real window under Xvfb with a window manager: the window is found by its
# exact title and shows the picture; a second start raises the running copy or replaces it, also
# after a copy was killed and left its lock behind.
set -uo pipefail
. "$(dirname "$0")/session.sh"
exe=${1:?usage: single_instance.sh PATH_TO_Vavevizez}
# A portable copy keeps its settings and scratch folder beside itself: run one in the scratch
# area, so no run leaves a settings file in the build tree for the next one.
portable_copy

# A display of our own, picked by the server.
start_display

/usr/bin/convert -size 400x300 xc:'#ff0000' "$work/red.png"
/usr/bin/convert -size 400x300 xc:'#0000ff' "$work/blue.png"

one_window() { [ "$(windows | wc -l)" -eq 1 ]; }
# The exit status of a copy that should have ended; one still running is killed first.
ended_status() { kill -0 "$1" 2>/dev/null && kill -9 "$1"; wait "$1"; }
exact_title() { xprop -id "$(windows | head -n1)" _NET_WM_NAME | grep -qF "\"$title\""; }
# The colour at the middle of the viewer's window, as #RRGGBB.
shows() { [ "$(centre_colour)" = "$1" ]; }


# A partial copy left in the scratch folder by a killed copy goes once a copy runs.
scratch="$(dirname "$exe")/temp"
mkdir -p "$scratch/left/over"
echo partial >"$scratch/left/over/half.png"

# First start shows the picture in a window with the exact title.
start "$work/red.png"; first=$last
check "window found by its exact title" wait_for 15 one_window
check "title is exact" exact_title
check "screenshot shows the picture" wait_for 10 shows '#FF0000'
check "the scratch folder was emptied" wait_for 5 test ! -e "$scratch/left"

# Second start without an argument: raises the running copy and ends, opening no window.
xmessage -name other 'another window' &
other=$!; pids+=("$other")
wait_for 5 xdotool search --name '^other$' >/dev/null
xdotool windowactivate --sync "$(xdotool search --name '^xmessage$|^other$' | head -n1)" 2>/dev/null
check "another window is in front" \
    sh -c "[ \"\$(xdotool getactivewindow)\" != \"$(windows | head -n1)\" ]"
"$exe"; rc=$?
check "plain second start ends with success" [ "$rc" -eq 0 ]
check "still one window" one_window
check "running copy goes on" alive "$first"
check "running copy is raised" wait_for 5 sh -c "[ \"\$(xdotool getactivewindow)\" = \"$(windows | head -n1)\" ]"
kill "$other" 2>/dev/null

# Second start with a path: the running copy closes and the new one shows the path.
start "$work/blue.png"; second=$last
check "old copy closes" wait_for 15 dead "$first"
check "new copy shows the new picture" wait_for 15 shows '#0000FF'
check "one window after the hand-over" one_window
"$exe"; check "the new copy now answers a later start" [ $? -eq 0 ]
check "and keeps running" alive "$second"

# A killed copy leaves its lock and socket behind: the next start takes them over.
kill -9 "$second"; wait "$second" 2>/dev/null
check "lock is left behind" test -e "$XDG_RUNTIME_DIR/VwIumegqNqhSjyae_Ualnkxdaz.lock"
start "$work/red.png"; third=$last
check "start after a crash opens its window" wait_for 15 shows '#FF0000'
"$exe"; check "a later plain start only raises it" [ $? -eq 0 ]
check "one window after the crash" one_window
check "it keeps running" alive "$third"

# A picture that cannot be read: one error box over the open window, which goes on afterwards.
kill "$third"; wait "$third" 2>/dev/null
echo 'no picture here' >"$work/bad.jpg"
start "$work/bad.jpg"; fourth=$last
error_box() { xdotool search --onlyvisible --name '^Vavevizez$' 2>/dev/null | head -n1; }
check "an error box comes up" wait_for 15 sh -c "xdotool search --onlyvisible --name '^Vavevizez\$' >/dev/null"
check "over the viewer's window" one_window
xdotool windowactivate --sync "$(error_box)" 2>/dev/null; xdotool key --clearmodifiers Return
check "the box closes" wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Vavevizez\$' >/dev/null"
check "the viewer goes on" alive "$fourth"

# A copy whose error box is open is replaced all the same: the box goes with its window, the
# process ends, and the new copy is the one viewer that later starts find.
kill "$fourth"; wait "$fourth" 2>/dev/null
: >"$work/empty.jpg"
start "$work/empty.jpg"; fifth=$last
check "the box of an empty picture is open" wait_for 15 sh -c "xdotool search --onlyvisible --name '^Vavevizez\$' >/dev/null"
start "$work/blue.png"; sixth=$last
check "the copy with the box open ends" wait_for 15 dead "$fifth"
check "its box is gone" wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Vavevizez\$' >/dev/null"
check "the new copy shows its picture" wait_for 15 shows '#0000FF'
check "exactly one window" one_window
check "exactly one viewer process" sh -c "[ \"\$(pgrep -f -c -- \"^$exe\")\" -eq 1 ]"
xmessage -name other2 'another window' &
other=$!; pids+=("$other")
wait_for 5 xdotool search --name '^other2$' >/dev/null
xdotool windowactivate --sync "$(xdotool search --name '^other2$' | head -n1)" 2>/dev/null
"$exe"; check "a plain start after the hand-over ends" [ $? -eq 0 ]
check "and raises the new copy" wait_for 5 sh -c "[ \"\$(xdotool getactivewindow)\" = \"$(windows | head -n1)\" ]"
check "which keeps running" alive "$sixth"
kill "$other" 2>/dev/null

# A copy whose settings file cannot be written is replaced all the same: it says so in a box,
# and once the box is answered it ends with success and leaves the file as it was.
[ -e "$ini" ] || printf '[Form]\n' >"$ini"
chmod a-w "$ini"
before=$(sha256sum <"$ini")
start "$work/red.png"; seventh=$last
check "the copy that cannot save shows its box" wait_for 15 sh -c "xdotool search --onlyvisible --name '^Vavevizez\$' >/dev/null"
# Two further copies ask it to close while its box is open: no second box comes up, and they
# wait without a window; the earlier one gives way to the later at once, with success.
boxes() { xdotool search --onlyvisible --name '^Vavevizez$' 2>/dev/null | wc -l; }
start "$work/blue.png"; eighth=$last
check "the earlier waiting copy gives way" wait_for 15 dead "$seventh"
ended_status "$seventh"; rc=$?
check "with success (was $rc)" [ "$rc" -eq 0 ]
check "one box (was $(boxes))" [ "$(boxes)" -eq 1 ]
check "no window but the closing copy's" one_window
check "the later copy waits" alive "$eighth"
xdotool windowactivate --sync "$(error_box)" 2>/dev/null; xdotool key --clearmodifiers Return
check "the copy that could not save ends" wait_for 15 dead "$sixth"
ended_status "$sixth"; rc=$?
check "and ends with success" [ "$rc" -eq 0 ]
check "its settings file is untouched" [ "$(sha256sum <"$ini")" = "$before" ]
check "the later copy shows its picture" wait_for 15 shows '#0000FF'
check "and keeps running" alive "$eighth"
chmod u+w "$ini"

# Bursts of copies started at once against the running copy, each with a picture of its own:
# the running copy closes, every copy but the one started last ends with success without
# opening a window, and that one is the one viewer left, showing its picture.
mkdir "$work/burst"
colour() { printf '#%02X%02X%02X' $(($1 * 5)) $((255 - $1 * 4)) $((($1 * 37) % 256)); }
for i in $(seq 50); do /usr/bin/convert -size 400x300 xc:"$(colour "$i")" "$work/burst/$i.png"; done
viewers() { pgrep -f -c -- "^$exe( |\$)"; }
ended_but_last() { # every copy of the burst but the last has ended
    local p
    for p in "${burst[@]:0:${#burst[@]}-1}"; do kill -0 "$p" 2>/dev/null && return 1; done
    return 0
}
# What the window manager maps on the root window (a frame for each window shown), from the
# moment the watch has seen a window of its own come up.
maps_watched() {
    xev -root -event substructure >"$work/maps.log" 2>&1 &
    pids+=("$!")
    xmessage -name marker 'marker' &
    local marker=$!
    wait_for 10 grep -q '^MapNotify' "$work/maps.log"
    kill "$marker"; wait "$marker" 2>/dev/null
    maps_before=$(grep -c '^MapNotify' "$work/maps.log")
}
maps_since() { echo $(($(grep -c '^MapNotify' "$work/maps.log") - maps_before)); }
running=$eighth
maps_watched
for n in 2 10 50; do
    maps_before=$(grep -c '^MapNotify' "$work/maps.log")
    burst=()
    for i in $(seq "$n"); do
        "$exe" "$work/burst/$i.png" >>"$work/app.log" 2>&1 &
        burst+=("$!"); pids+=("$!")
    done
    check "burst of $n: the running copy closes" wait_for 60 dead "$running"
    check "burst of $n: every copy but the last ends" wait_for 60 ended_but_last
    check "burst of $n: the copy started last runs" alive "${burst[-1]}"
    check "burst of $n: exactly one viewer process (was $(viewers))" [ "$(viewers)" -eq 1 ]
    check "burst of $n: its window shows its picture" wait_for 20 shows "$(colour "$n")"
    check "burst of $n: one window" one_window
    # Copies that come after one has taken its turn replace it as any later start does; how
    # many got that far depends on the timing.
    echo "burst of $n: windows shown: $(maps_since)"
    failures=0
    for p in "${burst[@]:0:$n-1}"; do ended_status "$p" || failures=$((failures + 1)); done
    check "burst of $n: the others ended with success ($failures did not)" [ "$failures" -eq 0 ]
    running=${burst[-1]}
done
"$exe"; check "a plain start after the bursts ends" [ $? -eq 0 ]
check "and the viewer goes on" alive "$running"

# A burst against a copy whose close waits on its box (its settings file cannot be written):
# every copy takes its turn while a later one waits, so none but the last ever shows a window.
chmod a-w "$ini"
maps_before=$(grep -c '^MapNotify' "$work/maps.log")
burst=()
for i in $(seq 50); do
    "$exe" "$work/burst/$i.png" >>"$work/app.log" 2>&1 &
    burst+=("$!"); pids+=("$!")
done
check "a closing copy's box: it comes up" wait_for 60 has_box
check "a closing copy's box: every copy but the last ends" wait_for 60 ended_but_last
check "a closing copy's box: no window but the closing copy's" one_window
xdotool windowactivate --sync "$(error_box)" 2>/dev/null; xdotool key --clearmodifiers Return
check "a closing copy's box: the closing copy ends once it is answered" wait_for 15 dead "$running"
ended_status "$running"; rc=$?
check "a closing copy's box: with success (was $rc)" [ "$rc" -eq 0 ]
check "a closing copy's box: the last copy shows its picture" wait_for 20 shows "$(colour 50)"
check "a closing copy's box: exactly one viewer process (was $(viewers))" [ "$(viewers)" -eq 1 ]
check "a closing copy's box: nothing but the box and that window was shown ($(maps_since))" \
    [ "$(maps_since)" -eq 2 ]
failures=0
for p in "${burst[@]:0:49}"; do ended_status "$p" || failures=$((failures + 1)); done
check "a closing copy's box: the others ended with success ($failures did not)" [ "$failures" -eq 0 ]
running=${burst[-1]}
chmod u+w "$ini"

# A running copy that answers nothing (stopped) is never run beside: of a burst of three, the
# last one says so in a box, once the bound has passed, and ends; the others give way to it.
kill -STOP "$running"
burst=()
for i in 1 2 3; do
    "$exe" "$work/burst/$i.png" >>"$work/app.log" 2>&1 &
    burst+=("$!"); pids+=("$!")
done
check "a stopped viewer: every copy but the last ends" wait_for 60 ended_but_last
failures=0
for p in "${burst[@]:0:2}"; do ended_status "$p" || failures=$((failures + 1)); done
check "a stopped viewer: with success ($failures did not)" [ "$failures" -eq 0 ]
check "a stopped viewer: the last copy says it cannot open its picture" wait_for 60 has_box
check "a stopped viewer: in one box (was $(boxes))" [ "$(boxes)" -eq 1 ]
check "a stopped viewer: and opens no window" one_window
xdotool windowactivate --sync "$(error_box)" 2>/dev/null; xdotool key --clearmodifiers Return
check "a stopped viewer: the copy ends once the box is answered" wait_for 15 dead "${burst[-1]}"
ended_status "${burst[-1]}"; rc=$?
check "a stopped viewer: with failure (was $rc)" [ "$rc" -eq 1 ]
kill -CONT "$running"
# A plain start raises it once it has gone through the closes that waited for it.
xmessage -name other3 'another window' &
other=$!; pids+=("$other")
wait_for 5 xdotool search --name '^other3$' >/dev/null
xdotool windowactivate --sync "$(xdotool search --name '^other3$' | head -n1)" 2>/dev/null
"$exe"
check "the viewer goes on once started again" wait_for 15 sh -c "[ \"\$(xdotool getactivewindow)\" = \"$(windows | head -n1)\" ]"
check "and is still the only one" [ "$(viewers)" -eq 1 ]
check "showing its picture" wait_for 20 shows "$(colour 50)"
kill "$other" 2>/dev/null

# A place in the queue left by a copy that died, however late it claims to have started, makes
# no later start give way: that start replaces the viewer.
true & dead_pid=$!; wait "$dead_pid"
queue="$XDG_RUNTIME_DIR/VwIumegqNqhSjyae_Ualnkxdaz.queue"
printf '%s\nVavevizez\n%s\n' "$dead_pid" "$(hostname)" >"$queue/99999999999999999999-9999999999.lock"
start "$work/red.png"; after_dead=$last
check "a dead copy's place: the running copy closes" wait_for 30 dead "$running"
check "a dead copy's place: the new copy shows its picture" wait_for 20 shows '#FF0000'
check "a dead copy's place: and runs" alive "$after_dead"
check "a dead copy's place: which is gone" test ! -e "$queue/99999999999999999999-9999999999.lock"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
