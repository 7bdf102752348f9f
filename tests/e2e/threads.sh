#!/usr/bin/env bash
# The viewer's threads under load, on the real binary under Xvfb: a folder of large pictures
# stepped with a held key both ways (the decode-ahead workers started and superseded many times
# a second), the window resized while they decode, the thumbnail strip paged fast, a second
# copy arriving with a new source while the strip draws, and a close while the first picture is
# still being decoded. Every copy ends with exit code 0, with no error box on the way. Run in the
# ThreadSanitizer and AddressSanitizer builds too, where any report ends a copy with another code.
#   threads.sh PATH_TO_Vavevizez
set -uo pipefail
. "$(dirname "$0")/session.sh"
exe=${1:?usage: threads.sh PATH_TO_Vavevizez}
here=$(cd "$(dirname "$0")" && pwd)
portable_copy

start_display

# Sixteen large pictures, JPEG and PNG in turn, each of its own colour; a second folder of two.
big="$work/big" other="$work/other"
mkdir "$big" "$other"
colours=(ff0000 00ff00 0000ff ffff00 ff00ff 00ffff 808080 ff8000)
/usr/bin/convert -size 6000x4000 gradient:'#ff0000-#0000ff' -quality 90 "$work/large.jpg"
/usr/bin/convert -size 4000x4000 gradient:'#00ff00-#ffff00' "PNG24:$work/large.png"
for n in $(seq -w 1 16); do
    if [ $((10#$n % 2)) -eq 1 ]; then cp "$work/large.jpg" "$big/$n.jpg"
    else cp "$work/large.png" "$big/$n.png"; fi
done
for n in 1 2; do
    /usr/bin/convert -size 800x600 "xc:#${colours[$n]}" "$other/$n.png"
done
# A valid JPEG that takes its decoder many seconds: the first picture still being decoded.
python3 "$here/pictures.py" scans "$work/slow.jpg" 12000 12000 6

exit_code() { wait "$1" 2>/dev/null; }
focus() { xdotool windowactivate --sync "$(window)" 2>/dev/null; }
one_window() { [ "$(windows | wc -l)" -eq 1 ]; }
# The window manager's close: no key, which the viewer holds back while the first picture is
# on its way.
wm_close() {
    focus
    xdotool key --clearmodifiers alt+F4
}
# Sets X, Y, WIDTH, HEIGHT to the viewer's window.
place() {
    local wid
    wid=$(window)
    [ -n "$wid" ] && eval "$(xdotool getwindowgeometry --shell "$wid")"
}
hold() { # hold KEY SECONDS: the key held down, the server repeating it
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}
# The strip's pager buttons, right of and left of its ten slots at the top of the bar above
# the path bar: clicked COUNT times in quick succession.
page_strip() { # page_strip forward|back COUNT
    place || return 1
    local x=$((X + 837)) y=$((Y + HEIGHT - 115))
    [ "$1" = back ] && x=$((X + 12))
    xdotool mousemove "$x" "$y" click --repeat "$2" --delay 40 1
}
ends_well() { # ends_well NAME PID: the copy has ended, with code 0
    check "$1: the copy ends" wait_for 90 dead "$2"
    exit_code "$2"; local code=$?
    check "$1: exit code 0 (was $code)" test "$code" -eq 0
}

for round in 1 2; do
    # Started on a JPEG: its decode begins before the application object is made.
    start "$big/01.jpg"; app=$last
    check "round $round: the window comes up" wait_for 60 has_window
    focus
    hold Right 3
    check "round $round: held key forward, no error" eval "alive $app && no_box"
    hold Left 2
    # Steps with the window resized at once, while the workers decode the next pictures.
    for size in 900x650 1200x800 700x500 1064x683; do
        xdotool key --clearmodifiers Right
        xdotool windowsize "$(window)" "${size%x*}" "${size#*x}"
        sleep 0.2
    done
    check "round $round: resized during decode-ahead, no error" eval "alive $app && no_box"
    # The strip, paged forward and back faster than it draws.
    focus
    xdotool key --clearmodifiers m
    sleep 0.5
    page_strip forward 6
    page_strip back 6
    hold Right 1
    check "round $round: strip paged fast, no error" eval "alive $app && no_box"
    # A second copy with another folder, while the strip draws a new page: it replaces this one.
    page_strip forward 3
    start "$other"; second=$last
    ends_well "round $round: the replaced copy" "$app"
    check "round $round: the new copy is up" wait_for 30 has_window
    check "round $round: one window" wait_for 10 one_window
    check "round $round: the new copy, no error" eval "alive $second && no_box"
    focus
    xdotool key --clearmodifiers e
    ends_well "round $round: the second copy" "$second"

    # A close while the first picture is still being decoded.
    start "$work/slow.jpg"; app=$last
    check "round $round: the slow picture's window comes up" wait_for 60 has_window
    wm_close
    ends_well "round $round: closed during the first decode" "$app"
done

echo "passed $passed, failed $failed"
[ "$failed" -eq 0 ]
