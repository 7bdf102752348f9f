#!/usr/bin/env bash
# The real binary under Xvfb beside a formats module cut short (as an interrupted copy of the
# program's folder leaves it: 4 KB and 30 KB of it) and with none at all, on a folder that
# holds a HEIC between two PNGs. The window comes up on the first PNG and stays while the
# pictures ahead are decoded, a step onto the HEIC brings a message box, and the PNG after it
# shows. The
# message's text (the module's file named, or where it was looked for) is checked in
# tst_formatmodule.
set -uo pipefail
. "$(dirname "$0")/session.sh"
exe=${1:?usage: format_module.sh PATH_TO_Vavevizez}
portable_copy
module=$(ls "$work/bin"/libvavevizez-formats.*)
cp "$module" "$work/whole-module"

start_display

pictures="$work/pictures"
mkdir "$pictures"
/usr/bin/convert -size 400x300 xc:'#00ff00' "$pictures/1.png"
/usr/bin/convert -size 400x300 xc:'#ff0000' "$pictures/2.png"
heif-enc -q 90 "$pictures/2.png" -o "$pictures/2.heic" >/dev/null 2>&1 || {
    echo "FAIL: heif-enc cannot write the HEIC"; exit 1; }
rm "$pictures/2.png"
/usr/bin/convert -size 400x300 xc:'#0000ff' "$pictures/3.png"

shows() { [ "$(centre_colour "$(window)")" = "$1" ]; }
key() { xdotool windowactivate --sync "$(window)" 2>/dev/null; xdotool key --clearmodifiers "$@"; }
dismiss() { xdotool windowactivate --sync "$(box)" 2>/dev/null; xdotool key --clearmodifiers Return; }

for case in 4096 30720 missing; do
    if [ "$case" = missing ]; then
        rm -f "$module"; name="no module"
    else
        head -c "$case" "$work/whole-module" >"$module"; name="module cut to $case bytes"
    fi
    rm -f "$ini"
    start "$pictures/1.png"; app=$last
    check "$name: the first picture shows" wait_for 30 shows '#00FF00'
    # The pictures ahead, the HEIC among them, are decoded from here on, whether before the step
    # onto it or on it.
    check "$name: still running, no message yet" eval "alive $app && no_box"
    key Right
    check "$name: the HEIC brings a message" wait_for 15 has_box
    check "$name: the viewer goes on" alive "$app"
    dismiss
    check "$name: the message closes" wait_for 10 no_box
    key Right
    check "$name: the picture after it shows" wait_for 15 shows '#0000FF'
    key e
    check "$name: the close ends it" wait_for 20 dead "$app"
    wait "$app" 2>/dev/null; code=$?
    check "$name: exit code 0 (was $code)" test "$code" -eq 0
done

echo "passed $passed, failed $failed"
[ "$failed" -eq 0 ]
