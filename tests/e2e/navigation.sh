#!/usr/bin/env bash
# The real binary under Xvfb with a window manager: real keys and the wheel step through a
# folder, a right click opens the popup menu, files, archives and folders dropped through the
# X drag-and-drop protocol are opened, Esc minimises and E ends the program.
#   navigation.sh PATH_TO_Vavevizez PATH_TO_xdnd_source SCREENSHOT_FOLDER
set -uo pipefail
. "$(dirname "$0")/session.sh"
exe=${1:?usage: navigation.sh VAVEVIZEZ XDND_SOURCE SHOTS}
xdnd=${2:?usage: navigation.sh VAVEVIZEZ XDND_SOURCE SHOTS}
shots=${3:?usage: navigation.sh VAVEVIZEZ XDND_SOURCE SHOTS}
mkdir -p "$shots"

start_display

# A folder of four single-colour pictures, listed in this order; a second folder of two; an
# archive of one; a folder without pictures.
picture() { /usr/bin/convert -size 400x300 "xc:$1" "$2"; }
mkdir -p "$work/row" "$work/other" "$work/empty" "$work/zipped"
picture '#ff0000' "$work/row/1.png"
picture '#00ff00' "$work/row/2.png"
picture '#0000ff' "$work/row/3.png"
picture '#ffff00' "$work/row/4.png"
picture '#ff00ff' "$work/other/1.png"
picture '#00ffff' "$work/other/2.png"
picture '#808080' "$work/zipped/grey.png"
(cd "$work/zipped" && zip -q "$work/pictures.zip" grey.png)
echo 'no picture' >"$work/empty/notes.txt"

window() { xdotool search --name "^${title}\$" 2>/dev/null | head -n1; }
has_window() { [ -n "$(window)" ]; }
# Sets X, Y, WIDTH, HEIGHT to the window's place; CX, CY to its centre.
place() {
    eval "$(xdotool getwindowgeometry --shell "$(window)")"
    CX=$((X + WIDTH / 2)) CY=$((Y + HEIGHT / 2))
}
shoot() { /usr/bin/import -window root "$work/shot.png" 2>/dev/null; }
colour_at() { # colour_at X Y: the colour of a screen pixel of the last shot, as #RRGGBB
    /usr/bin/convert "$work/shot.png" -crop "1x1+$1+$2" -format '#%[hex:p{0,0}]' info:- \
        2>/dev/null | cut -c1-7
}
shows() { place && shoot && [ "$(colour_at "$CX" "$CY")" = "$1" ]; }
focus() { xdotool windowactivate --sync "$(window)" 2>/dev/null; }
key() { focus; xdotool key --clearmodifiers "$@"; }
iconic() { xprop -id "$(window)" WM_STATE 2>/dev/null | grep -q 'Iconic'; }
not_iconic() { ! iconic; }
never_shows() { ! wait_for 3 shows "$1"; } # the colour does not come up within a while

"$exe" "$work/row" >>"$work/app.log" 2>&1 &
app=$!; pids+=("$app")
check "window comes up" wait_for 15 has_window
check "first picture" wait_for 10 shows '#FF0000'

# Real keys.
key Right; check "Right shows the next picture" wait_for 5 shows '#00FF00'
key Left; check "Left shows the previous one" wait_for 5 shows '#FF0000'
key Left; check "Left on the first goes round to the last" wait_for 5 shows '#FFFF00'
key Page_Up; check "Page Up shows the first" wait_for 5 shows '#FF0000'
key Page_Down; check "Page Down shows the last" wait_for 5 shows '#FFFF00'
key Down; check "Down on the last goes round to the first" wait_for 5 shows '#FF0000'

# The wheel over the picture: one picture per notch.
place
xdotool mousemove "$CX" "$CY"
xdotool click 5; check "wheel towards the user shows the next" wait_for 5 shows '#00FF00'
xdotool click 5; check "one notch, one picture" wait_for 5 shows '#0000FF'
xdotool click 4; check "wheel away shows the previous" wait_for 5 shows '#00FF00'

# A right click on the picture opens the popup menu at the pointer; the screenshot shows it.
popup() { # the program's visible window other than the main one
    xdotool search --onlyvisible --pid "$app" 2>/dev/null | grep -vx "$(window)" | head -n1
}
menu_shown() {
    local menu
    menu=$(popup)
    [ -n "$menu" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed 's/^/MENU_/')"
    shoot && [ "$(colour_at $((MENU_X + MENU_WIDTH / 2)) $((MENU_Y + 8)))" != '#00FF00' ]
}
menu_gone() { [ -z "$(popup)" ]; }
xdotool mousemove "$CX" "$CY" click 3
check "right click opens the popup menu" wait_for 5 menu_shown
at_pointer() { [ "$MENU_X" -le "$CX" ] && [ "$CX" -le $((MENU_X + MENU_WIDTH)) ]; }
check "the menu is at the pointer" at_pointer
cp "$work/shot.png" "$shots/popup-menu.png"
xdotool key Escape
check "Esc closes the menu" wait_for 5 menu_gone
check "and does not minimise the window" not_iconic
check "the picture stays" shows '#00FF00'

# Files dropped from another program: only the first name counts.
place
"$xdnd" "$CX" "$CY" "$work/other/2.png" "$work/row/4.png"
check "a dropped file is accepted" [ $? -eq 0 ]
check "the dropped file is shown" wait_for 10 shows '#00FFFF'
key Right; check "its folder is listed" wait_for 5 shows '#FF00FF'

# An archive, then a folder without pictures: a black picture, also after a resize.
"$xdnd" "$CX" "$CY" "$work/pictures.zip"
check "a dropped archive is opened" wait_for 10 shows '#808080'
"$xdnd" "$CX" "$CY" "$work/empty"
check "a folder without pictures shows black" wait_for 10 shows '#000000'
xdotool windowsize "$(window)" 900 600
resized() { place && [ "$WIDTH" -eq 900 ]; }
check "the window is resized" wait_for 5 resized
check "no earlier picture comes back after a resize" never_shows '#808080'
check "the picture stays black" shows '#000000'
cp "$work/shot.png" "$shots/after-empty-folder.png"

# A folder dropped on the black picture is opened.
"$xdnd" "$CX" "$CY" "$work/row"
check "a dropped folder is opened" wait_for 10 shows '#FF0000'

# A left drag on the picture moves the window, as a drag on its title bar does. The move
# begins once the pointer has gone the drag distance (a few pixels) with the button held.
place
x0=$X y0=$Y
xdotool mousemove "$CX" "$CY" sleep 0.3 mousedown 1 sleep 0.3 mousemove $((CX + 12)) $((CY + 6)) \
    sleep 0.3 mousemove $((CX + 60)) $((CY + 30)) sleep 0.3 mousemove $((CX + 120)) $((CY + 60)) \
    sleep 0.3 mouseup 1
moved() { place && [ "$X" -ge $((x0 + 100)) ] && [ "$Y" -ge $((y0 + 40)) ]; }
check "a left drag on the picture moves the window" wait_for 5 moved

# A quick click on the picture, its release at once (as a tap on a touchpad gives), leaves no
# window move behind: the window stays put as the pointer goes on, and the next key, sent to
# the focused window, reaches the viewer.
check "the drag ends on the first picture" wait_for 5 shows '#FF0000'
place
x0=$X y0=$Y
xdotool mousemove "$CX" "$CY" click 1
sleep 0.5
xdotool mousemove $((CX + 80)) $((CY + 50)) sleep 0.5 mousemove $((CX + 160)) $((CY + 100))
sleep 0.5
stays() { place && [ "$X" -eq "$x0" ] && [ "$Y" -eq "$y0" ]; }
check "a quick click does not move the window" stays
xdotool key --clearmodifiers Right
check "a key after a quick click reaches the viewer" wait_for 5 shows '#00FF00'
check "and the window is still in place" stays

# Esc minimises, E ends the program.
key Escape; check "Esc minimises the window" wait_for 5 iconic
xdotool windowactivate --sync "$(window)" 2>/dev/null || xdotool windowmap "$(window)"
check "the window comes back" wait_for 5 not_iconic
key e; check "E ends the program" wait_for 10 dead "$app"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
