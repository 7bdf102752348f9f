#!/usr/bin/env bash
# SIGTERM and SIGHUP (a session ending, a terminal closing, a service manager stopping the
# viewer) close the real window as its close box does: the settings are written and the
# program ends with success. A signal while a close waits on its box ends that close at once.
set -uo pipefail
. "$(dirname "$0")/session.sh"
exe=${1:?usage: close_signals.sh PATH_TO_Vavevizez}
# A portable copy: its settings file is beside it.
portable_copy
start_display

mkdir "$work/pics"
/usr/bin/convert -size 400x300 xc:'#ff0000' "$work/pics/red.png"
/usr/bin/convert -size 400x300 xc:'#0000ff' "$work/pics/blue.png"

one_window() { [ "$(windows | wc -l)" -eq 1 ]; }
shows() { [ "$(centre_colour)" = "$1" ]; }
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$(windows | head -n1)" ]; }
stored() { # stored KEY VALUE: the settings file holds KEY=VALUE
    grep -qxF "$1=$2" "$ini" 2>/dev/null
}

for signal in TERM HUP; do
    rm -f "$ini"
    # The settings of an earlier run: the slideshow off, another picture.
    printf '[tim_kankaku]\nslideOn=0\n[filOrZipMode]\nfilOrZip=0\nzipFilMei=%s\n' \
        "$work/pics/red.png" >"$ini"
    "$exe" "$work/pics/blue.png" >>"$work/app.log" 2>&1 &
    pid=$!; pids+=("$pid")
    check "SIG$signal: the window shows the picture" wait_for 20 shows '#0000FF'
    wait_for 10 focused || xdotool windowactivate --sync "$(windows | head -n1)" 2>/dev/null
    xdotool key s # the slideshow starts: a setting that differs from the stored one
    sleep 1
    kill -s "$signal" "$pid"
    end=$((SECONDS + 20))
    while [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
    alive=0; kill -0 "$pid" 2>/dev/null && alive=1
    check "SIG$signal: the viewer ends" [ "$alive" -eq 0 ]
    wait "$pid"; rc=$?
    check "SIG$signal: with success" [ "$rc" -eq 0 ]
    check "SIG$signal: the shown source is stored" stored zipFilMei "$work/pics/blue.png"
    check "SIG$signal: the running slideshow is stored" stored slideOn 1
    check "SIG$signal: every key is written" [ "$(grep -c = "$ini")" -eq 10 ]
    check "SIG$signal: no window is left" wait_for 10 sh -c "[ -z \"\$(xdotool search --name '^Vavevizez' 2>/dev/null)\" ]"
done

# A settings file that may not be written: the close reports it in a box and waits. A signal
# while that box is open ends the run as the close would have after the answer: the box goes,
# the program ends with success and the file is untouched. The close comes from the E key, and
# from a first signal.
printf '[filOrZipMode]\nfilOrZip=0\nzipFilMei=%s\n' "$work/pics/red.png" >"$ini"
chmod a-w "$ini"
cp "$ini" "$work/before.ini"
for case in "E TERM" "E HUP" "TERM TERM"; do
    read -r how signal <<<"$case"
    name="read-only settings, closed by $how, then SIG$signal"
    "$exe" "$work/pics/blue.png" >>"$work/app.log" 2>&1 &
    pid=$!; pids+=("$pid")
    check "$name: the window shows the picture" wait_for 20 shows '#0000FF'
    if [ "$how" = E ]; then
        wait_for 10 focused || xdotool windowactivate --sync "$(windows | head -n1)" 2>/dev/null
        xdotool key --clearmodifiers e
    else
        kill -s "$how" "$pid"
    fi
    check "$name: the close brings the box that cannot save" wait_for 15 has_box
    kill -s "$signal" "$pid"
    end=$((SECONDS + 20))
    while [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
    alive=0; kill -0 "$pid" 2>/dev/null && alive=1
    check "$name: the signal ends the viewer" [ "$alive" -eq 0 ]
    [ "$alive" -eq 1 ] && kill -9 "$pid"
    wait "$pid"; rc=$?
    check "$name: with success (was $rc)" [ "$rc" -eq 0 ]
    check "$name: the file is untouched" cmp -s "$ini" "$work/before.ini"
    check "$name: no window or box is left" wait_for 10 sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^Vavevizez' 2>/dev/null)\" ]"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
