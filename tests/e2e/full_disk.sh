#!/usr/bin/env bash
# The viewer's own folder on a small volume that fills up: a portable copy whose folder is a
# 2 MB tmpfs (its settings file and scratch folder live there), mounted in a mount namespace of
# the test's own. An archive entry larger than the room left is refused with a message, and the
# viewer goes on; with the volume full, a step is refused
# the same way, and once room is made the next step shows its picture; a settings file that
# cannot be written at close stays byte for byte as it was, with exactly one message; books of
# pages larger than a third of the room left list and show every page.
#   full_disk.sh PATH_TO_Vavevizez
# Skipped (exit code 77) where no mount namespace or tmpfs can be had.
set -uo pipefail
exe=${1:?usage: full_disk.sh PATH_TO_Vavevizez}
exe=$(realpath "$exe")
if [ -z "${VV_OWN_MOUNTS:-}" ]; then
    # Root makes the namespace directly; anyone else as root of a user namespace of their own.
    if [ "$(id -u)" -eq 0 ]; then ns=(unshare -m); else ns=(unshare -rm); fi
    if ! reason=$("${ns[@]}" sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=2m tmpfs "$d" &&
                                    umount "$d" && rmdir "$d"' 2>&1); then
        echo "SKIP: cannot mount a tmpfs in a mount namespace of our own (${ns[*]}): $reason"
        exit 77
    fi
    VV_OWN_MOUNTS=1 exec "${ns[@]}" bash "$0" "$exe"
fi

. "$(dirname "$0")/session.sh"

# The executable's folder is the small volume; the executable itself is bound onto an empty
# file there, so it takes none of the volume's room and its folder is the volume.
mkdir "$work/bin"
mount -t tmpfs -o size=2m tmpfs "$work/bin" || { echo "FAIL: cannot mount the tmpfs"; exit 1; }
touch "$work/bin/Vavevizez"
mount --bind "$exe" "$work/bin/Vavevizez" || { echo "FAIL: cannot bind the executable"; exit 1; }
exe="$work/bin/Vavevizez"
ini="$work/bin/Vavevizez.ini"
scratch="$work/bin/temp"
# Unmounted before session.sh's cleanup removes the work folder.
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; sleep 0.3
      umount "$work/bin/Vavevizez" "$work/bin" 2>/dev/null; cleanup' EXIT

start_display

# A book of single-colour pages of 360 kB each, kept outside the volume, and one page (5) of
# 1.26 MB: it fits the empty volume, so the book lists whole, but not one that is mostly full.
mkdir "$work/book"
page() { /usr/bin/convert -size "${3:-400x300}" "xc:$1" "BMP3:$work/book/$2"; }
page '#ff0000' 1.bmp
page '#00ff00' 2.bmp
page '#0000ff' 3.bmp
page '#ffff00' 4.bmp
page '#ff00ff' 5.bmp 700x600
page '#00ffff' 6.bmp
page '#ffffff' 7.bmp
page '#808080' 8.bmp
colours=('' '#FF0000' '#00FF00' '#0000FF' '#FFFF00' '#FF00FF' '#00FFFF' '#FFFFFF' '#808080')
(cd "$work/book" && zip -q "$work/book.zip" 1.bmp 2.bmp 3.bmp 4.bmp 5.bmp 6.bmp 7.bmp 8.bmp)

# The settings of an earlier run, which a failed write must leave as they are.
printf '[form]\ntop=40\nleft=40\n[filOrZipMode]\nfilOrZip=1\nzipFilMei=%s\n' \
    "$work/book.zip" >"$ini"
cp "$ini" "$work/before.ini"

shows() { [ "$(centre_colour)" = "$1" ]; }
focus() { xdotool windowactivate --sync "$(window)" 2>/dev/null; }
key() { focus; xdotool key --clearmodifiers "$@"; }
# The boxes' texts (the archive and entry named, the settings file named) are checked where the
# scripted dialogs read them: tst_ziparchive and tst_settings_form.
one_box() { [ "$(xdotool search --onlyvisible --name '^Vavevizez$' 2>/dev/null | wc -l)" -eq 1 ]; }
dismiss() { xdotool windowactivate --sync "$(box)" 2>/dev/null; xdotool key --clearmodifiers Return; }
room() { df --output=avail -B1 "$work/bin" | tail -n1 | tr -d ' '; }
fill_volume() { # fill_volume BYTES: a filler file leaves about BYTES of room
    local size=$(($(room) - $1))
    [ "$size" -gt 0 ] || return 0
    head -c "$size" /dev/zero >>"$work/bin/filler" 2>/dev/null
    [ "$1" -gt 0 ] || dd if=/dev/zero of="$work/bin/filler" bs=4k oflag=append conv=notrunc \
        2>/dev/null
}
box_or_shows() { has_box || shows "$1"; }
# Regular files in the scratch folder: none between steps.
no_copies() { [ -z "$(find "$scratch" -type f 2>/dev/null)" ]; }

"$exe" "$work/book.zip" >>"$work/app.log" 2>&1 &
app=$!; pids+=("$app")
check "the book opens at its first page" wait_for 20 shows '#FF0000'
key Right
check "the second page shows" wait_for 10 shows '#00FF00'

# Room for a small page but not for page 5. The viewer decodes up to two pages ahead: 3 and 4
# are ready and show; 5 is extracted when it is stepped to, and does not fit.
sleep 5 # the pages ahead of 2 are decoded
fill_volume 500000
check "nearly full: the volume has room for a small page only" [ "$(room)" -lt 600000 ]
key Right
check "nearly full: a page decoded ahead shows" wait_for 10 shows '#0000FF'
key Right
check "nearly full: the next page decoded ahead shows" wait_for 10 shows '#FFFF00'
key Right
check "too large: a message" wait_for 15 has_box
check "too large: one message" one_box
dismiss
check "too large: the message closes" wait_for 10 no_box
check "too large: the viewer goes on" alive "$app"
key Right
check "too large: the next page shows" wait_for 10 shows '#00FFFF'
check "too large: no copy is left in the scratch folder" no_copies

# The volume full: pages already decoded ahead still show, the first one that is not is
# refused; once room is made, the step after it shows its page.
sleep 5 # the pages ahead of 6 are decoded
fill_volume 0
sleep 1
fill_volume 0 # and what a copy under way gave back
check "full: the volume has no room left" [ "$(room)" -lt 65536 ]
at=6 refused=
for _ in 1 2 3; do
    key Right
    next=$((at % 8 + 1))
    wait_for 15 box_or_shows "${colours[next]}"
    if has_box; then refused=$next; break; fi
    check "full: page $next, decoded ahead, shows" shows "${colours[next]}"
    at=$next
done
check "full: a page not yet extracted brings a message" [ -n "$refused" ]
check "full: one message" one_box
rm -f "$work/bin/filler"
dismiss
check "full: the message closes" wait_for 10 no_box
check "full: the viewer goes on" alive "$app"
key Right
after=$(( ${refused:-0} % 8 + 1 ))
check "room made: the next page shows" wait_for 10 shows "${colours[after]}"
check "room made: no copy is left in the scratch folder" no_copies

# A close with the volume full: the settings cannot be written; one message, the old file kept
# byte for byte, and the program ends.
fill_volume 0
key e
check "settings: a message" wait_for 15 has_box
check "settings: one message" one_box
dismiss
check "settings: the program ends" wait_for 15 dead "$app"
check "settings: no second message" no_box
wait "$app"; rc=$?
check "settings: with success" [ "$rc" -eq 0 ]
check "settings: the old file is kept byte for byte" cmp -s "$ini" "$work/before.ini"
check "settings: no temporary file is left beside it" \
    [ -z "$(find "$work/bin" -maxdepth 1 -type f ! -name Vavevizez ! -name Vavevizez.ini ! -name filler)" ]
rm -f "$work/bin/filler"

# Books of twelve pages of 3 MB each, tar and 7z, on the volume grown to 12 MB with 7 MB left:
# one page's copy fits beside the copies the workers decode ahead, and the check of the whole
# book, which writes nothing, has no reason to stop for room. Every page shows in turn, and the
# step after the twelfth comes round to the first.
mount -o remount,size=12m "$work/bin" || { echo "FAIL: cannot grow the tmpfs"; exit 1; }
mkdir "$work/big"
big=('' '#FF0000' '#00FF00' '#0000FF' '#FFFF00' '#FF00FF' '#00FFFF'
     '#FFFFFF' '#808080' '#800000' '#008000' '#000080' '#808000')
names=()
for n in $(seq 12); do
    /usr/bin/convert -size 1024x1024 "xc:${big[n]}" "BMP3:$work/big/$(printf %02d "$n").bmp"
    names+=("$(printf %02d "$n").bmp")
done
(cd "$work/big" && bsdtar -cf "$work/big.tar" "${names[@]}" &&
    7z a -bd -y -t7z "$work/big.7z" "${names[@]}" >/dev/null)
# A page that cannot be had for room is refused with one message and the list goes on: the
# step after it is still in the book.
step_to() { # step_to KIND N: Right, then page N shows or is refused with one message
    key Right
    wait_for 15 box_or_shows "${big[$2]}"
    if has_box; then
        echo "note: $1: page $2 was refused for room"
        one_box && dismiss && wait_for 10 no_box
    else
        shows "${big[$2]}"
    fi
}
about_7mb_left() { [ "$(room)" -gt 6500000 ] && [ "$(room)" -lt 7500000 ]; }
for kind in tar 7z; do
    fill_volume 7000000
    check "$kind: the volume has about 7 MB left" about_7mb_left
    "$exe" "$work/big.$kind" >>"$work/app.log" 2>&1 &
    app=$!; pids+=("$app")
    check "$kind: the book opens at its first page" wait_for 20 shows "${big[1]}"
    for n in $(seq 2 12); do
        check "$kind: page $n is in the book" step_to "$kind" "$n"
    done
    check "$kind: the step after the last page comes round to the first" step_to "$kind" 1
    check "$kind: no message" no_box
    key e
    check "$kind: the program ends" wait_for 15 dead "$app"
    rm -f "$work/bin/filler"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
