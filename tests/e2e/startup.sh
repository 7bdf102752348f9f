#!/usr/bin/env bash
# The real binary under Xvfb started on one picture of each kind: extreme proportions both ways
# in grey and palette PNG, 1x1, palette and 16-bit PNG, GIF, WebP (lossless, lossy, animated),
# TIFF, ICO, BMP and a JPEG turned by its EXIF orientation. Each shows and none crashes; the
# picture is decoded before the window is up, for a JPEG, a colour PNG and a WebP even before
# the UI library is. Then a close while the first picture is still being decoded ends the
# program at once, and so does a close while the decode-ahead workers or the thumbnail strip
# decode a slow picture.
set -uo pipefail
. "$(dirname "$0")/session.sh"
exe=${1:?usage: startup.sh PATH_TO_Vavevizez}
here=$(cd "$(dirname "$0")" && pwd)
portable_copy

start_display

# The colour DY pixels below the middle of the viewer's window, as #RRGGBB.
colour_at() { # colour_at DY
    local wid
    wid=$(window)
    [ -n "$wid" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    /usr/bin/import -window root "$work/shot.png" 2>/dev/null || return 1
    /usr/bin/convert "$work/shot.png" -crop "1x1+$((X + WIDTH / 2))+$((Y + HEIGHT / 2 + $1))" \
        -format '#%[hex:p{0,0}]' info:- 2>/dev/null | cut -c1-7
}
# True when the colour DY pixels below the middle is within 40 of #RRGGBB in each channel.
shows_near() { # shows_near DY #RRGGBB
    local got want i
    got=$(colour_at "$1") || return 1
    [ ${#got} -eq 7 ] || return 1
    want=$2
    for i in 1 3 5; do
        local a=$((16#${got:$i:2})) b=$((16#${want:$i:2}))
        [ $((a > b ? a - b : b - a)) -le 40 ] || return 1
    done
}
# The window manager's close (Alt+F4) on the viewer's window.
wm_close() {
    xdotool windowactivate --sync "$(window)" 2>/dev/null
    xdotool key --clearmodifiers alt+F4
}
exit_code() { # exit_code PID: the code the process ended with
    wait "$1" 2>/dev/null
}

pictures="$work/pictures"
mkdir "$pictures"
png() { python3 "$here/pictures.py" png "$@"; }
png "$pictures/wide-grey.png" 20000 2 grey
png "$pictures/tall-grey.png" 2 20000 grey
png "$pictures/wide-palette.png" 20000 2 palette
png "$pictures/tall-palette.png" 2 20000 palette
/usr/bin/convert -size 1x1 xc:'#00ff00' "$pictures/one.png"
/usr/bin/convert -size 400x300 xc:'#ff0000' "PNG8:$pictures/palette.png"
/usr/bin/convert -size 400x300 xc:'#00ff00' -depth 16 "PNG48:$pictures/deep.png"
/usr/bin/convert -size 400x300 xc:'#0000ff' "$pictures/a.gif"
/usr/bin/convert -size 400x300 xc:'#ff0000' -define webp:lossless=true "$pictures/a.webp"
# Lossy, red above and blue below; animated, its first frame green and the next one red.
/usr/bin/convert -size 400x150 xc:'#ff0000' -size 400x150 xc:'#0000ff' -append "$work/halves.png"
cwebp -quiet -q 80 "$work/halves.png" -o "$pictures/lossy.webp"
/usr/bin/convert -size 400x300 xc:'#00ff00' "$work/green.png"
/usr/bin/convert -size 400x300 xc:'#ff0000' "$work/red.png"
img2webp -lossy "$work/green.png" "$work/red.png" -o "$pictures/animated.webp" >/dev/null
/usr/bin/convert -size 400x300 xc:'#00ff00' "$pictures/a.tif"
/usr/bin/convert -size 256x256 xc:'#0000ff' "$pictures/a.ico"
/usr/bin/convert -size 400x300 xc:'#ff0000' "$pictures/a.bmp"
# Stored 400x200, red on the left and blue on the right, with orientation 6: shown turned a
# quarter clockwise, 200x400, red above and blue below.
/usr/bin/convert -size 200x200 xc:'#ff0000' -size 200x200 xc:'#0000ff' +append \
    "$pictures/stored.jpg"
python3 "$here/pictures.py" turn "$pictures/stored.jpg" "$pictures/turned.jpg" 6

# name, then the colour 100 pixels above and below the middle ("-": not looked at; a picture
# two pixels thick fits to nothing visible, and one pixel is too small to find).
table="wide-grey.png - -
tall-grey.png - -
wide-palette.png - -
tall-palette.png - -
one.png - -
palette.png #FF0000 #FF0000
deep.png #00FF00 #00FF00
a.gif #0000FF #0000FF
a.webp #FF0000 #FF0000
lossy.webp #FF0000 #0000FF
animated.webp #00FF00 #00FF00
a.tif #00FF00 #00FF00
a.ico #0000FF #0000FF
a.bmp #FF0000 #FF0000
turned.jpg #FF0000 #0000FF"

while read -r name above below; do
    start "$pictures/$name"; app=$last
    check "$name: the window comes up" wait_for 30 has_window
    if [ "$above" != - ]; then
        check "$name: it shows the picture" wait_for 20 shows_near -100 "$above"
        check "$name: all of it, the right way up" shows_near 100 "$below"
    else
        sleep 2
    fi
    check "$name: still running, no error" eval "alive $app && no_box"
    wm_close
    check "$name: the close ends it" wait_for 20 dead "$app"
    exit_code "$app"; code=$?
    check "$name: exit code 0 (was $code)" test "$code" -eq 0
done <<<"$table"

# A progressive JPEG of 442 scans over 12000x12000 pixels: valid, and many seconds of work for
# the decoder. The window is up while it is being decoded; a close then ends the program at
# once: nothing waits for the decode. (Decoding it takes far longer than the bound here.)
python3 "$here/pictures.py" scans "$pictures/slow.jpg" 12000 12000 6
start "$pictures/slow.jpg"; app=$last
check "slow picture: the window comes up" wait_for 60 has_window
sleep 1
check "slow picture: still decoding" alive "$app"
wm_close
check "slow picture: the close ends the program at once" wait_for 8 dead "$app"
exit_code "$app"; code=$?
check "slow picture: exit code 0 (was $code)" test "$code" -eq 0
check "slow picture: the settings were written" test -s "$work/bin/Vavevizez.ini"

# The same picture decoded by a decode-ahead worker (it is next after the one shown), then by
# the thumbnail strip (M; it is four places on, beyond the workers' reach): a close while that
# decode runs ends the program at once too, with the settings written.
close_while_decoding() { # close_while_decoding NAME FOLDER [KEY]
    local name=$1 folder=$2 key=${3:-}
    rm -f "$ini"
    start "$folder"; app=$last
    check "$name: the first picture shows" wait_for 60 shows_near 0 '#00FF00'
    if [ -n "$key" ]; then
        xdotool windowactivate --sync "$(window)" 2>/dev/null
        xdotool key --clearmodifiers "$key"
    fi
    sleep 2 # the slow picture's decode has begun, and has many seconds to go
    check "$name: still running, no error" eval "alive $app && no_box"
    wm_close
    check "$name: the close ends the program at once" wait_for 8 dead "$app"
    exit_code "$app"; code=$?
    check "$name: exit code 0 (was $code)" test "$code" -eq 0
    check "$name: the settings were written" grep -qxF "zipFilMei=$folder" "$ini"
}
mkdir "$work/ahead" "$work/strip"
/usr/bin/convert -size 400x300 xc:'#00ff00' "$work/ahead/1.png"
cp "$pictures/slow.jpg" "$work/ahead/2.jpg"
for n in 1 2 3 5 6; do cp "$work/ahead/1.png" "$work/strip/$n.png"; done
cp "$pictures/slow.jpg" "$work/strip/4.jpg"
close_while_decoding "decode ahead" "$work/ahead"
close_while_decoding "strip" "$work/strip" m

echo "passed $passed, failed $failed"
[ "$failed" -eq 0 ]
