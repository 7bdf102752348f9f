#!/usr/bin/env bash
# The real binary under Xvfb with a window manager: the settings file written at close, a
# restart in the same place with the same picture, the stored window modes, a window brought
# back onto the display, the toolbar's Z, W, C, K and A, and the wallpaper on a bare X server.
set -uo pipefail
. "$(dirname "$0")/session.sh"
exe=${1:?usage: desktop.sh PATH_TO_Vavevizez PATH_TO_tst_desktop}
helper=${2:?usage: desktop.sh PATH_TO_Vavevizez PATH_TO_tst_desktop}
unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY XDG_SESSION_TYPE
# A portable copy: its settings file and scratch folder are made beside it.
portable_copy

start_display

mkdir -p "$work/海 の 写真"
/usr/bin/convert -size 400x300 xc:'#ff0000' "$work/海 の 写真/a.png"
/usr/bin/convert -size 400x300 xc:'#00ff00' "$work/海 の 写真/b.png"

shows() { [ "$(centre_colour "$(window)")" = "$1" ]; }
# Closes the viewer as a user does: the key E, or the window manager's close (Alt+F4).
close_viewer() { # close_viewer PID [KEY]
    xdotool windowactivate --sync "$(window)" 2>/dev/null
    xdotool key --clearmodifiers "${2:-e}"
    wait_for 15 dead "$1"
}
ini_value() { sed -n "s/^$1=//p" "$ini"; }
frame_extents() { xprop -id "$(window)" _NET_FRAME_EXTENTS 2>/dev/null | sed 's/.*= //'; }
above() { xprop -id "$(window)" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
not_above() { ! above; }
frameless() { [ "$(frame_extents)" = '0, 0, 0, 0' ]; }
framed() { [ -n "$(frame_extents)" ] && ! frameless; }

# First start with a picture; the window manager's close writes the settings file.
start "$work/海 の 写真/b.png"; first=$last
check "window comes up" wait_for 15 has_window
check "it shows the picture" wait_for 10 shows '#00FF00'
xdotool windowmove --sync "$(window)" 200 120 2>/dev/null
sleep 0.5
check "closing ends the program" close_viewer "$first"
check "the settings file is written" test -s "$ini"
check "three sections, ten keys, in order" sh -c "grep -o '^[^=]*' '$ini' | tr '\n' ' ' | grep -qx '\[form\] top left height width saizenmen wakunomi \[tim_kankaku\] slideTimeNo slideOn \[filOrZipMode\] filOrZip zipFilMei '"
check "the picture is stored" [ "$(ini_value zipFilMei)" = "$work/海 の 写真/b.png" ]
check "as a file source" [ "$(ini_value filOrZip)" = 0 ]
check "the window's outer size is stored" [ "$(ini_value width)x$(ini_value height)" = 800x500 ]
stored_left=$(ini_value left); stored_top=$(ini_value top)
check "the window's place is stored" [ "$stored_left" -ge 190 -a "$stored_left" -le 210 ]

# A plain start reopens the same picture in the same place.
start; second=$last
check "a plain start reopens the stored picture" wait_for 15 shows '#00FF00'
sleep 0.5
# The outer left edge: the client's left less the frame's left border.
frame_left() {
    local extents x
    x=$(xwininfo -id "$(window)" | sed -n 's/.*Absolute upper-left X: *//p')
    extents=$(frame_extents)
    echo $((x - ${extents%%,*}))
}
check "in the stored place" [ "$(frame_left)" = "$stored_left" ]
check "closing again" close_viewer "$second"
check "the place is the same after a restart" [ "$(ini_value left),$(ini_value top)" = "$stored_left,$stored_top" ]

# Stored modes: always on top and frame only come back at start.
sed -i 's/^saizenmen=.*/saizenmen=1/; s/^wakunomi=.*/wakunomi=1/' "$ini"
start; third=$last
check "window with stored modes comes up" wait_for 15 has_window
check "it stays above other windows" wait_for 10 above
check "it has no frame" wait_for 10 frameless
check "and still shows the picture" wait_for 10 shows '#00FF00'
check "closing a frameless window" close_viewer "$third"
check "the modes are stored again" [ "$(ini_value saizenmen)$(ini_value wakunomi)" = 11 ]

# A window stored beyond the display comes back onto it.
sed -i 's/^left=.*/left=2000/; s/^saizenmen=.*/saizenmen=0/; s/^wakunomi=.*/wakunomi=0/' "$ini"
start; fourth=$last
check "window stored beyond the right edge comes up" wait_for 15 has_window
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$(window)")"
check "at left 50" [ "$X" -ge 50 -a "$X" -le 60 ]
check "it has a frame again" wait_for 10 framed
check "not above others" not_above
close_viewer "$fourth"

# The toolbar of a running viewer: Z, W, C, K and A, clicked as a user does.
sed -i 's/^left=.*/left=10/' "$ini"
start "$work/海 の 写真/a.png"; fifth=$last
check "window for the toolbar comes up" wait_for 15 shows '#FF0000'
click_button() { # click_button INDEX: the toolbar's buttons are 25 pixels wide, from the left
    xdotool mousemove --window "$(window)" $(($1 * 25 + 12)) 12 click 1
}
answer() { # answer KEY: presses a key in the open message box
    xdotool windowactivate --sync "$(box)" 2>/dev/null
    xdotool key --clearmodifiers "$1"
}

click_button 7
check "Z keeps the window above others" wait_for 10 above
click_button 7
check "a second Z lets it go" wait_for 10 not_above

click_button 10
check "C confirms the copy" wait_for 10 has_box
xclip -selection clipboard -t image/png -o >"$work/clip.png" 2>/dev/null
size=$(/usr/bin/identify -format '%w %h' "$work/clip.png" 2>/dev/null)
read -r cw ch <<<"$size"
check "the clipboard holds a picture" [ -n "${cw:-}" ]
check "as shown: fitted to the window, not the file's 400 by 300" \
    sh -c "[ '${cw:-0}' -ne 400 ] && [ \$(( ${cw:-0} * 3 - ${ch:-0} * 4 )) -ge -4 ] && [ \$(( ${cw:-0} * 3 - ${ch:-0} * 4 )) -le 4 ]"
check "its colour is the picture's" [ "$(/usr/bin/convert "$work/clip.png" -crop '1x1+5+5' -format '#%[hex:p{0,0}]' info:- 2>/dev/null | cut -c1-7)" = '#FF0000' ]
answer Return
check "the box closes" wait_for 10 no_box

wallpaper="$work/bin/壁紙用画像ファイル.bmp"
click_button 9
check "K asks first" wait_for 10 has_box
answer Return
check "the question closes" wait_for 10 no_box
check "No is the default: nothing is saved" [ ! -e "$wallpaper" ]
click_button 9
check "K asks again" wait_for 10 has_box
answer y
check "Yes saves the wallpaper file beside the executable" wait_for 10 test -s "$wallpaper"
check "and sets the root window's background" wait_for 10 sh -c "xprop -root _XROOTPMAP_ID | grep -q 'pixmap id'"
/usr/bin/import -window root "$work/root2.png" 2>/dev/null
check "the root window shows the picture outside the viewer's window" [ "$(/usr/bin/convert "$work/root2.png" -crop '1x1+1200+800' -format '#%[hex:p{0,0}]' info:- | cut -c1-7)" = '#FF0000' ]
check "no message follows" no_box

click_button 13
about() { xdotool search --onlyvisible --name '^About Vavevizez$' 2>/dev/null; }
check "A shows the About window" wait_for 10 sh -c "[ -n \"\$(xdotool search --onlyvisible --name '^About Vavevizez\$')\" ]"
click_button 13
sleep 0.5
check "A again shows no second one" [ "$(about | wc -l)" -eq 1 ]
check "the About window stays above" sh -c "xprop -id $(about | head -n1) _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE"

click_button 8
check "W strips the frame" wait_for 10 frameless
xdotool windowactivate --sync "$(window)" 2>/dev/null
xdotool key --clearmodifiers w
check "the key W brings the frame back" wait_for 10 framed
xdotool key --clearmodifiers z
check "the key Z keeps it above" wait_for 10 above
xdotool key --clearmodifiers w
check "W again strips it" wait_for 10 frameless
check "the window manager's close ends the frameless viewer" close_viewer "$fifth" alt+F4
check "both modes are stored" [ "$(ini_value saizenmen)$(ini_value wakunomi)" = 11 ]

# The wallpaper service on a bare X server sets the root window's background, which stays
# after the program that set it has ended.
/usr/bin/convert -size 300x200 xc:'#3366cc' "$work/wall.bmp"
"$helper" --wallpaper "$work/wall.bmp"
check "the wallpaper helper ends" [ $? -eq 0 ]
check "the root pixmap is published" sh -c "xprop -root _XROOTPMAP_ID | grep -q 'pixmap id'"
/usr/bin/import -window root "$work/root.png" 2>/dev/null
check "the root window shows the picture at its centre" [ "$(/usr/bin/convert "$work/root.png" -crop '1x1+700+450' -format '#%[hex:p{0,0}]' info:- | cut -c1-7)" = '#3366CC' ]
check "and black around it" [ "$(/usr/bin/convert "$work/root.png" -crop '1x1+5+5' -format '#%[hex:p{0,0}]' info:- | cut -c1-7)" = '#000000' ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
