#!/usr/bin/env bash
# The real binary under Xvfb with openbox: always-on-top and frame-only change the shown window
# in place (the same X window, never unmapped, focus, state and size kept), also after a
# minimise and while maximised; the settings file keeps the normal bounds of a maximised window
# and the same bounds over start and close cycles, framed and frameless.
set -uo pipefail
. "$(dirname "$0")/session.sh"
exe=${1:?usage: window.sh PATH_TO_Vavevizez}
unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY XDG_SESSION_TYPE
# A portable copy: its settings file is made beside it.
portable_copy

start_display

mkdir -p "$work/pictures"
/usr/bin/convert -size 400x300 xc:'#ff0000' "$work/pictures/a.png"

ini_value() { sed -n "s/^$1=//p" "$ini"; }
ini_bounds() { echo "$(ini_value left),$(ini_value top),$(ini_value width),$(ini_value height)"; }
settings() { # settings LEFT TOP WIDTH HEIGHT WAKUNOMI [SAIZENMEN]
    printf '[form]\ntop=%s\nleft=%s\nheight=%s\nwidth=%s\nsaizenmen=%s\nwakunomi=%s\n' \
        "$2" "$1" "$4" "$3" "${6:-0}" "$5" >"$ini"
    printf '[filOrZipMode]\nfilOrZip=0\nzipFilMei=%s\n' "$work/pictures/a.png" >>"$ini"
}

# The X window's state as the window manager keeps it, its place and size, and its frame.
wm_state() { xprop -id "$wid" WM_STATE 2>/dev/null | sed -n 's/.*window state: *//p'; }
net_state() { xprop -id "$wid" _NET_WM_STATE 2>/dev/null; }
frame_extents() { xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p'; }
client() { # left,top,width,height of the picture area's X window
    xwininfo -id "$wid" 2>/dev/null | awk -F: '
        /Absolute upper-left X/ { x = $2 + 0 } /Absolute upper-left Y/ { y = $2 + 0 }
        /^ *Width/ { w = $2 + 0 } /^ *Height/ { h = $2 + 0 }
        END { print x "," y "," w "," h }'
}
outer() { # the client grown by the frame: what the settings file keeps of a framed window
    local l r t b x y w h
    IFS=', ' read -r l r t b <<<"$(frame_extents)"
    IFS=, read -r x y w h <<<"$(client)"
    echo "$((x - l)),$((y - t)),$((w + l + r)),$((h + t + b))"
}
above() { net_state | grep -q _NET_WM_STATE_ABOVE; }
not_above() { ! above; }
maximised() { net_state | grep -q _NET_WM_STATE_MAXIMIZED_VERT && net_state | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
not_maximised() { ! maximised; }
frameless() { [ "$(frame_extents)" = '0, 0, 0, 0' ]; }
framed() { [ -n "$(frame_extents)" ] && ! frameless; }
state_is() { [ "$(wm_state)" = "$1" ]; }
focused() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$wid" ]; }
same_window() { [ "$(window)" = "$wid" ]; }
client_is() { [ "$(client)" = "$1" ]; }
unmaps() { grep -c 'UnmapNotify\|DestroyNotify' "$work/xev.log"; }
key() { xdotool key --clearmodifiers "$1"; }
stop() { kill -9 "$1" 2>/dev/null; wait_for 10 dead "$1"; }
# A double click on the title bar maximises and restores under openbox.
toggle_maximised() {
    local l r t b x y w h
    IFS=', ' read -r l r t b <<<"$(frame_extents)"
    IFS=, read -r x y w h <<<"$(client)"
    xdotool mousemove $((x + w / 2)) $((y - t / 2)) click --repeat 2 --delay 80 1
}

# ---- the modes change the window in place ----
settings 300 200 640 420 0
start "$work/pictures/a.png"; viewer=$last
check "window comes up" wait_for 15 has_window
wid=$(window)
check "with its frame" wait_for 10 framed
xdotool windowactivate --sync "$wid" 2>/dev/null
check "and the focus" wait_for 10 focused
sleep 1 # the start-up sequence has run and the window manager has placed the window
before=$(client)
xev -id "$wid" -event structure >"$work/xev.log" 2>&1 &
pids+=($!)
sleep 0.5

key z
check "Z keeps the window above others" wait_for 10 above
sleep 0.5
check "Z: the same X window" same_window
check "Z: never unmapped" [ "$(unmaps)" = 0 ]
check "Z: still a normal window" state_is Normal
check "Z: the focus stays" focused
check "Z: place and size kept" client_is "$before"
# The toolbar hint of the always-on-top button comes up without the window being activated.
xdotool mousemove --window "$wid" $((7 * 25 + 12)) 12
sleep 0.3
xdotool mousemove --window "$wid" $((7 * 25 + 13)) 13
hint_shown() { # a window of the viewer besides the main one: the button's hint
    local w
    for w in $(xdotool search --onlyvisible --pid "$viewer" 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" != "$title" ] && return 0
    done
    return 1
}
check "Z: the button's hint shows at once" wait_for 10 hint_shown
xdotool mousemove --window "$wid" 300 250

key w
check "W strips the frame" wait_for 10 frameless
sleep 0.5
check "W: the same X window" same_window
check "W: never unmapped" [ "$(unmaps)" = 0 ]
check "W: still a normal window" state_is Normal
check "W: the focus stays" focused
check "W: the picture area keeps its place and size" client_is "$before"
key w
check "W again brings the frame back" wait_for 10 framed
sleep 0.5
check "W again: the same X window, never unmapped" sh -c "[ '$(window)' = '$wid' ] && [ \$(grep -c 'UnmapNotify\|DestroyNotify' '$work/xev.log') = 0 ]"
check "W again: the picture area keeps its place and size" client_is "$before"
key z
check "Z again lets it go" wait_for 10 not_above

# Minimised with Esc and brought back, W no longer minimises the window.
key Escape
check "Esc minimises" wait_for 10 state_is Iconic
xdotool windowactivate "$wid" 2>/dev/null
check "activating brings it back" wait_for 10 state_is Normal
check "with the focus" wait_for 10 focused
mark=$(unmaps)
key w
check "W after a minimise strips the frame" wait_for 10 frameless
sleep 1
check "and the window stays shown" state_is Normal
check "the same X window, not unmapped again" sh -c "[ '$(window)' = '$wid' ] && [ \$(grep -c 'UnmapNotify\|DestroyNotify' '$work/xev.log') = $mark ]"
key w
check "W brings the frame back" wait_for 10 framed
sleep 1
check "still shown" state_is Normal
check "back at the same place and size" client_is "$before"
normal_outer=$(outer)

# Always-on-top while maximised keeps the maximised state and the size to come back to.
toggle_maximised
check "maximised by the title bar" wait_for 10 maximised
sleep 0.5
maxed=$(client)
check "maximised is larger" [ "$maxed" != "$before" ]
xdotool windowactivate --sync "$wid" 2>/dev/null
key z
check "Z while maximised keeps it above" wait_for 10 above
sleep 0.5
check "still maximised, the same window, same size" sh -c "[ '$(window)' = '$wid' ] && [ '$(client)' = '$maxed' ]"
check "never unmapped" [ "$(unmaps)" = "$mark" ]
check "still maximised" maximised
toggle_maximised
check "restored" wait_for 10 not_maximised
check "to the size and place before maximising" wait_for 10 client_is "$before"
check "still above" above

# A maximised window keeps its normal bounds in the settings file.
toggle_maximised
check "maximised again" wait_for 10 maximised
sleep 0.5
xdotool windowactivate --sync "$wid" 2>/dev/null
key e
check "E closes the maximised viewer" wait_for 15 dead "$viewer"
echo "stored $(ini_bounds), normal outer bounds $normal_outer"
check "the normal bounds are stored, not the maximised ones" [ "$(ini_bounds)" = "$normal_outer" ]
stop "$viewer" # each part below starts from a settings file of its own

# ---- the same bounds over start and close cycles ----
# Closed by the window manager (Alt+F4) as soon as the start-up sequence has shown the picture.
cycle() { # cycle FRAMELESS_OR_FRAMED: one start and close
    start; local pid=$last
    if wait_for 15 has_window && wid=$(window) && wait_for 10 "$1"; then
        xdotool windowactivate --sync "$wid" 2>/dev/null
        key alt+F4
        wait_for 15 dead "$pid" && return 0
    fi
    stop "$pid"
    return 1
}
for mode in frameless framed; do
    wakunomi=1; [ $mode = framed ] && wakunomi=0
    settings 333 222 640 420 $wakunomi
    for run in 1 2 3; do
        check "$mode start and close $run" cycle $mode
        check "$mode: the bounds are unchanged after run $run" [ "$(ini_bounds)" = 333,222,640,420 ]
    done
done
# The window is where the bounds say: a frameless window's picture area is its whole.
settings 333 222 640 420 1
start; viewer=$last
check "frameless window comes up" wait_for 15 has_window
wid=$(window)
check "without a frame" wait_for 10 frameless
check "at the stored bounds" wait_for 10 client_is 333,222,640,420
# Moved while frameless, it is stored and comes back where it was put.
xdotool windowmove --sync "$wid" 500 300 2>/dev/null
sleep 0.5
xdotool windowactivate --sync "$wid" 2>/dev/null
key alt+F4
check "closed after the move" wait_for 15 dead "$viewer"
stop "$viewer"
check "the moved place is stored with the same size" [ "$(ini_bounds)" = 500,300,640,420 ]
start; viewer=$last
check "comes up again" wait_for 15 has_window
wid=$(window)
check "frameless again" wait_for 10 frameless
check "where it was put" wait_for 10 client_is 500,300,640,420
xdotool windowactivate --sync "$wid" 2>/dev/null
key alt+F4
check "closed again" wait_for 15 dead "$viewer"
stop "$viewer"
check "neither moved nor shrunk" [ "$(ini_bounds)" = 500,300,640,420 ]

# ---- a window stored off the left or top edge comes back within reach ----
for place in -1500,200 300,-900; do
    settings "${place%,*}" "${place#*,}" 640 420 0
    start; viewer=$last
    check "window stored at $place comes up" wait_for 15 has_window
    wid=$(window)
    check "framed" wait_for 10 framed
    sleep 0.5
    IFS=, read -r ox oy _ _ <<<"$(outer)"
    if [ "${place%,*}" = -1500 ]; then
        check "$place: moved to left 50, top kept" [ "$ox,$oy" = 50,200 ]
    else
        check "$place: moved to top 50, left kept" [ "$ox,$oy" = 300,50 ]
    fi
    xdotool windowactivate --sync "$wid" 2>/dev/null
    key alt+F4
    wait_for 15 dead "$viewer" || stop "$viewer"
done

# ---- a window manager that maximises every window as it maps it ----
# The stored bounds cover the whole display, so the window stays maximised once they are
# applied; closed so, it keeps those bounds, not the ones it had before they were read.
cat >"$work/maximising.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="*" type="normal"><decor>no</decor><maximized>yes</maximized></application>
  </applications>
</openbox_config>
XML
start_wm --config-file "$work/maximising.xml"
up_maximised() { wid=$(window) && [ -n "$wid" ] && maximised; }
for wakunomi in 0 1; do
    settings 0 0 1400 900 $wakunomi
    start; viewer=$last
    check "maximised by the window manager (wakunomi=$wakunomi)" wait_for 15 up_maximised
    sleep 1
    xdotool windowactivate --sync "$wid" 2>/dev/null
    key alt+F4
    check "and closed" wait_for 15 dead "$viewer"
    stop "$viewer"
    check "keeps the stored bounds, not the ones before (now $(ini_bounds))" \
        [ "$(ini_bounds)" = 0,0,1400,900 ]
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
