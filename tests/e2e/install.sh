#!/usr/bin/env bash
# cmake --install puts the executable, the desktop entry and the icons where freedesktop
# conventions put them; the entry passes desktop-file-validate and opens pictures, archives
# and folders with the path as its argument, naming the executable by the path it was installed
# to (quoted where that path needs it); the install updates the prefix's MIME and icon caches
# where their tools are, and succeeds without them; GLib's gio finds the entry through
# XDG_DATA_DIRS, offers it for the viewer's kinds and starts it with a picture, the prefix's bin
# folder not on PATH (skipped where gio is missing); the AppStream entry passes appstreamcli
# validate and names the same kinds. An installed copy, run by an unprivileged user,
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
# The entry names the installed executable by its path: it starts without the prefix's bin
# folder on PATH.
check "starts the installed executable by its path, with one path" \
    grep -qxF "Exec=$prefix/bin/Vavevizez %f" "$entry"
check "the entry is in the install manifest" grep -qxF "$entry" "$build/install_manifest.txt"
# The prefix's caches: the desktop entries' MIME cache offers the viewer for its kinds, and the
# icon cache holds its icon, where the tools are installed.
if command -v update-desktop-database >/dev/null; then
    for type in image/png application/zip application/x-compressed-tar inode/directory; do
        check "the MIME cache offers it for $type" \
            grep -q "^$type=\(.*;\)\?vavevizez.desktop;" "$prefix/share/applications/mimeinfo.cache"
    done
else
    echo "SKIP: no update-desktop-database (Debian's desktop-file-utils)"
fi
if command -v gtk-update-icon-cache >/dev/null; then
    check "the icon cache is written" test -s "$prefix/share/icons/hicolor/icon-theme.cache"
else
    echo "SKIP: no gtk-update-icon-cache"
fi

# Installed from the same build into another prefix, whose path needs quoting in an entry: the
# path written is that prefix's, quoted as the entry's rules say.
odd="$work/other prefix/\$1 \"a\""
cmake --install "$build" --prefix "$odd" >>"$work/install.log" 2>&1
check "install into another prefix succeeds" [ $? -eq 0 ]
odd_entry="$odd/share/applications/vavevizez.desktop"
check "that entry names that prefix's executable, quoted" \
    grep -qxF "Exec=\"$work/other prefix/\\\\\$1 \\\\\"a\\\\\"/bin/Vavevizez\" %f" "$odd_entry"
check "that entry passes desktop-file-validate" desktop-file-validate "$odd_entry"

# Without the cache tools the install still succeeds, and writes no cache.
bare="$work/bare"
env PATH=/nonexistent "$(command -v cmake)" --install "$build" --prefix "$bare" \
    >>"$work/install.log" 2>&1
check "install without the cache tools succeeds" [ $? -eq 0 ]
check "and installs the entry" test -f "$bare/share/applications/vavevizez.desktop"
check "and writes no MIME cache" test ! -e "$bare/share/applications/mimeinfo.cache"
# A staged install for a package: the final prefix's path, the caches left to the package.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr/local >>"$work/install.log" 2>&1
check "staged install succeeds" [ $? -eq 0 ]
check "the staged entry names the final path" \
    grep -qxF "Exec=/usr/local/bin/Vavevizez %f" "$work/stage/usr/local/share/applications/vavevizez.desktop"
check "the staged install writes no cache" \
    test ! -e "$work/stage/usr/local/share/applications/mimeinfo.cache"
metainfo="$prefix/share/metainfo/io.github.vavevizez.Vavevizez.metainfo.xml"
check "AppStream entry installed" test -f "$metainfo"
check "appstreamcli validate passes" appstreamcli validate --no-net "$metainfo"
check "AppStream entry launches the desktop entry" \
    grep -q '<launchable type="desktop-id">vavevizez.desktop</launchable>' "$metainfo"
for type in image/jpeg image/png image/bmp image/gif image/webp image/tiff image/heic \
            image/heif image/avif image/jxl image/x-adobe-dng image/x-canon-cr2 \
            image/x-canon-cr3 image/x-nikon-nef image/x-sony-arw image/x-olympus-orf \
            image/x-panasonic-rw2 image/x-fuji-raf image/x-pentax-pef image/x-dcraw \
            application/zip application/vnd.comicbook+zip \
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

# The desktop's own library (GLib, as file managers use it) finds the installed entry through
# XDG_DATA_DIRS, offers it for the viewer's kinds, and starts it with a picture, with the
# prefix's bin folder not on PATH; also from the prefix whose path is quoted in the entry.
if command -v gio >/dev/null; then
    home="$work/home-gio"
    mkdir -p "$home/run" && chmod 700 "$home/run" && own "$home"
    own "$work/pics"
    glib() { # glib PREFIX COMMAND...: COMMAND as the user, with the prefix's share first
        local share=$1; shift
        env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$home" \
            XDG_RUNTIME_DIR="$home/run" XDG_DATA_DIRS="$share/share:/usr/share" \
            DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" PATH=/usr/bin:/bin \
            "${as_user[@]}" "$@"
    }
    # The whole answer is read first: grep -q would end at the match, and gio, still writing,
    # would end by SIGPIPE, which pipefail counts as a failure.
    offers() {
        local answer
        answer=$(glib "$prefix" gio mime "$1" 2>/dev/null)
        grep -qx '[[:space:]]*vavevizez.desktop' <<<"$answer"
    }
    for type in image/png image/jpeg application/zip application/x-7z-compressed \
                application/x-compressed-tar inode/directory; do
        check "gio mime offers it for $type" offers "$type"
    done
    shows_red() { [ "$(centre_colour)" = "#FF0000" ]; }
    for launched in "$entry" "$odd_entry"; do
        case $launched in "$entry") which=installed ;; *) which="quoted prefix" ;; esac
        share=${launched%/share/applications/vavevizez.desktop}
        glib "$share" gio launch "$launched" "$work/pics/a.png" >>"$work/app.log" 2>&1
        check "gio launch ($which) succeeds" [ $? -eq 0 ]
        check "gio launch ($which): the window comes up" wait_for 20 has_window
        launched_pid=$(xdotool getwindowpid "$(windows | head -n1)" 2>/dev/null)
        [ -n "$launched_pid" ] && pids+=("$launched_pid")
        check "gio launch ($which): the picture is shown" wait_for 20 shows_red
        press e
        check "gio launch ($which): the viewer closes" wait_for 20 no_window
    done
else
    echo "SKIP: no gio (Debian's libglib2.0-bin): the desktop library's view of the entry is not checked"
fi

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
