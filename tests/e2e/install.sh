#!/usr/bin/env bash
# cmake --install puts the executable, the desktop entry and the icons where freedesktop
# conventions put them; the entry passes desktop-file-validate and opens pictures, archives
# and folders with the path as its argument; the AppStream entry passes appstreamcli validate
# and names the same kinds. An installed copy, run by an unprivileged user,
# keeps its settings, scratch folder and wallpaper file in that user's folders, even where it
# may write its own folder (~/.local/bin); a copy in a folder of its own keeps them beside
# itself. The file dialog leaves no settings of its own behind.
set -uo pipefail
. "$(dirname "$0")/session.sh"
build=${1:?usage: install.sh BUILD_DIR}
# The viewer runs as the user nobody when this test runs as root (root may write anywhere).
chmod 755 "$work"
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    user=nobody
    own() { chown -R nobody:nogroup "$@"; }
else
    as_user=()
    user=$(id -un)
    own() { :; }
fi

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
check "install succeeds" [ $? -eq 0 ]
entry="$prefix/share/applications/vavevizez.desktop"
check "executable in bin" test -x "$prefix/bin/Vavevizez"
check "desktop entry installed" test -f "$entry"
check "desktop-file-validate passes" desktop-file-validate "$entry"
check "starts the viewer with one path" grep -qx 'Exec=Vavevizez %f' "$entry"
metainfo="$prefix/share/metainfo/io.github.vavevizez.Vavevizez.metainfo.xml"
check "AppStream entry installed" test -f "$metainfo"
check "appstreamcli validate passes" appstreamcli validate --no-net "$metainfo"
check "AppStream entry launches the desktop entry" \
    grep -q '<launchable type="desktop-id">vavevizez.desktop</launchable>' "$metainfo"
for type in image/jpeg image/png image/bmp image/gif image/webp image/tiff image/heic \
            image/heif image/avif image/jxl application/zip application/vnd.comicbook+zip \
            application/vnd.rar application/vnd.comicbook-rar application/x-7z-compressed \
            application/x-cb7 application/x-tar application/x-cbt inode/directory; do
    check "offered for $type" grep -q "^MimeType=.*$type;" "$entry"
    [ "$type" = inode/directory ] ||
        check "AppStream entry provides $type" grep -q "<mediatype>$type</mediatype>" "$metainfo"
done
check "scalable icon" grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/vavevizez.svg"
png="$prefix/share/icons/hicolor/48x48/apps/vavevizez.png"
check "48 px icon" sh -c "/usr/bin/identify -format '%wx%h %m' '$png' | grep -qx '48x48 PNG'"
check "entry names the icon" grep -qx 'Icon=vavevizez' "$entry"
check "the mark of an installed copy" test -f "$prefix/share/vavevizez/installed"

# The prefix belongs to the user, as ~/.local does.
own "$prefix"
start_display
mkdir "$work/pics"
/usr/bin/convert -size 400x300 xc:'#ff0000' "$work/pics/a.png"
/usr/bin/convert -size 400x300 xc:'#0000ff' "$work/pics/b.png"
(cd "$work/pics" && zip -q book.zip a.png b.png)

has_window() { [ -n "$(windows)" ]; }
no_window() { [ -z "$(windows)" ]; }
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
gone() { ! visible "$1"; }
press() { # press KEY [WINDOW_NAME]: the key in the named window (the viewer's by default)
    xdotool windowactivate --sync "$(xdotool search --onlyvisible --name "${2:-^${title}\$}" | head -n1)" 2>/dev/null
    xdotool key --clearmodifiers "$1"
}

# run NAME EXE HOME [VAR=VALUE...] -- ARGUMENT: the viewer as the user with a home of its own
# shows ARGUMENT, is made to save the wallpaper, opens and cancels the file dialog, and closes.
run() {
    local name=$1 exe=$2 home=$3; shift 3
    local vars=()
    while [ "$1" != -- ]; do vars+=("$1"); shift; done
    mkdir -p "$home/run" && chmod 700 "$home/run" && own "$home"
    env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$home" \
        XDG_RUNTIME_DIR="$home/run" "${vars[@]}" "${as_user[@]}" "$exe" "$2" \
        >>"$work/app.log" 2>&1 &
    local pid=$!; pids+=("$pid")
    check "$name: the window comes up" wait_for 20 has_window
    sleep 1
    press k
    check "$name: the wallpaper question comes up" wait_for 10 visible '^Vavevizez$'
    press y '^Vavevizez$'
    check "$name: and goes" wait_for 10 gone '^Vavevizez$'
    press f
    check "$name: the file dialog opens" wait_for 10 visible '^ファイルを開く$'
    press Escape '^ファイルを開く$'
    check "$name: and closes" wait_for 10 gone '^ファイルを開く$'
    press e
    check "$name: the viewer closes" wait_for 20 sh -c "! kill -0 $pid 2>/dev/null"
    wait_for 10 no_window
    check "$name: no settings of Qt's file dialog anywhere" \
        sh -c "[ -z \"\$(find '$work' -iname 'QtProject*')\" ]"
}
stored_source() { grep -qxF "zipFilMei=$2" "$1" 2>/dev/null; }
wallpaper_name='壁紙用画像ファイル.bmp'

# Installed to a prefix the user may write: the default XDG folders below the home.
home="$work/home1"
run "installed" "$prefix/bin/Vavevizez" "$home" -- "$work/pics/book.zip"
check "installed: the settings file in ~/.config/Vavevizez" \
    stored_source "$home/.config/Vavevizez/Vavevizez.ini" "$work/pics/book.zip"
check "installed: the scratch folder in ~/.cache/Vavevizez/temp" test -d "$home/.cache/Vavevizez/temp"
check "installed: the wallpaper file in ~/.local/share/Vavevizez" \
    test -s "$home/.local/share/Vavevizez/$wallpaper_name"
check "installed: nothing beside the executable" [ "$(ls -A "$prefix/bin")" = Vavevizez ]
check "installed: run as the unprivileged user" \
    [ "$(stat -c %U "$home/.config/Vavevizez/Vavevizez.ini")" = "$user" ]

# The decoders of HEIF and JPEG XL are a module of their own, installed in the library folder,
# where the installed copy finds it when a picture needs it.
check "installed: the formats module in the library folder" \
    sh -c "ls '$prefix'/lib*/vavevizez/libvavevizez-formats.* '$prefix'/lib/*/vavevizez/libvavevizez-formats.* 2>/dev/null | grep -q ."
cjxl -d 0 "$work/pics/a.png" "$work/pics/red.jxl" >/dev/null 2>&1 && own "$work/pics"
home="$work/home4"
mkdir -p "$home/run" && chmod 700 "$home/run" && own "$home"
env HOME="$home" XDG_RUNTIME_DIR="$home/run" "${as_user[@]}" "$prefix/bin/Vavevizez" \
    "$work/pics/red.jxl" >>"$work/app.log" 2>&1 &
jxl_pid=$!; pids+=("$jxl_pid")
shows_red() { [ "$(centre_colour)" = "#FF0000" ]; }
check "installed: a JPEG XL picture is shown" wait_for 20 shows_red
press e
check "installed: that copy closes" wait_for 20 sh -c "! kill -0 $jxl_pid 2>/dev/null"
wait_for 10 no_window

# The XDG folders named by the environment.
home="$work/home2"
xdg="$work/xdg"
mkdir -p "$xdg" && own "$xdg"
run "installed, XDG folders set" "$prefix/bin/Vavevizez" "$home" XDG_CONFIG_HOME="$xdg/config" \
    XDG_CACHE_HOME="$xdg/cache" XDG_DATA_HOME="$xdg/data" -- "$work/pics/book.zip"
check "XDG: the settings file in \$XDG_CONFIG_HOME/Vavevizez" \
    stored_source "$xdg/config/Vavevizez/Vavevizez.ini" "$work/pics/book.zip"
check "XDG: the scratch folder in \$XDG_CACHE_HOME/Vavevizez/temp" test -d "$xdg/cache/Vavevizez/temp"
check "XDG: the wallpaper file in \$XDG_DATA_HOME/Vavevizez" test -s "$xdg/data/Vavevizez/$wallpaper_name"
check "XDG: nothing in the home" [ -z "$(ls -A "$home" | grep -vx run)" ]
check "XDG: nothing beside the executable" [ "$(ls -A "$prefix/bin")" = Vavevizez ]

# A copy in a folder of the user's own keeps everything beside itself.
home="$work/home3"
portable="$work/portable"
mkdir "$portable" && cp "$build/bin/Vavevizez" "$portable/" && own "$portable"
run "own folder" "$portable/Vavevizez" "$home" -- "$work/pics/book.zip"
check "own folder: the settings file beside it" \
    stored_source "$portable/Vavevizez.ini" "$work/pics/book.zip"
check "own folder: the scratch folder beside it" test -d "$portable/temp"
check "own folder: the wallpaper file beside it" test -s "$portable/$wallpaper_name"
check "own folder: nothing in the home" [ -z "$(ls -A "$home" | grep -vx run)" ]

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
