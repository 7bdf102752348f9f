# Sourced by the end-to-end scripts: the main window's title, a work folder with a private
# runtime folder, PASS/FAIL counting, and a display of our own with a window manager. Processes
# put in pids are killed at the end, with the display, and the work folder goes. The helpers
# below find the viewer's windows and boxes, wait for a condition and start copies.
title='Vavevizez ※大きな画面や大量の画像、特にZIP圧縮ファイルを開くときはかなり時間がかかります。'
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
passed=0 failed=0
pids=()

cleanup() {
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

check() { # check NAME COMMAND...
    if "${@:2}"; then passed=$((passed + 1)); echo "PASS: $1"
    else failed=$((failed + 1)); echo "FAIL: $1"; fi
}

# A display picked by the server, 1400x900, with openbox on it.
start_display() {
    exec 3<> "$work/display"
    Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n1 "$work/display")"
    start_wm
}

# The window manager's check window (_NET_SUPPORTING_WM_CHECK on the root), when it names a
# window that exists: a window manager is up and manages what is mapped from now on.
wm_check() {
    local id
    id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
    [ -n "$id" ] && xprop -id "$id" >/dev/null 2>&1 && echo "$id"
}
wm_up() { [ -n "$(wm_check)" ]; }
# start_wm [OPENBOX ARGS...]: openbox on the display, waited for until it manages windows; one
# already running is ended first, and waited for until its check window is gone.
start_wm() {
    if [ -n "${wm:-}" ]; then
        kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
        wait_for 20 eval '! wm_up'
    fi
    local attempt
    for attempt in 1 2 3; do
        openbox "$@" >>"$work/wm.log" 2>&1 &
        wm=$!
        # Up, or ended (it found no display to manage yet): then it is started again.
        wait_for 30 eval 'wm_up || ! kill -0 "$wm" 2>/dev/null'
        wm_up && return 0
    done
    echo "note: the window manager did not come up; its output:" >&2
    cat "$work/wm.log" >&2
}

# The viewer's windows by their exact title (unmapped ones too), and the first one shown.
windows() { xdotool search --name "^${title}\$" 2>/dev/null; }
window() { xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1; }
has_window() { [ -n "$(window)" ]; }
# A message box has the program's name for its title.
box() { xdotool search --onlyvisible --name '^Vavevizez$' 2>/dev/null | head -n1; }
has_box() { [ -n "$(box)" ]; }
no_box() { [ -z "$(box)" ]; }
wait_for() { # wait_for SECONDS COMMAND...: true once COMMAND succeeds
    # VV_WAIT_SCALE: a slower build (ThreadSanitizer's) waits that many times as long.
    local end=$((SECONDS + $1 * ${VV_WAIT_SCALE:-1}))
    while [ $SECONDS -lt $end ]; do "${@:2}" && return 0; sleep 0.2; done
    return 1
}
alive() { kill -0 "$1" 2>/dev/null; }
dead() { ! kill -0 "$1" 2>/dev/null; }

# A portable copy of the binary named by $exe in the work folder, with the formats module that
# lies beside it, so its settings file ($ini) and scratch folder are made there and no run
# leaves one in the build tree for the next.
portable_copy() {
    mkdir "$work/bin" && cp "$exe" "$work/bin/Vavevizez" &&
        cp "$(dirname "$exe")"/libvavevizez-formats.* "$work/bin/" && exe="$work/bin/Vavevizez"
    ini="$work/bin/Vavevizez.ini"
}
start() { # start ARGS...: starts a copy of $exe in the background, sets $last
    "$exe" "$@" >>"$work/app.log" 2>&1 &
    last=$!
    pids+=("$last")
}
# The colour at the middle of a window (the viewer's first by default), as #RRGGBB.
centre_colour() { # centre_colour [WINDOW]
    local wid=${1:-$(windows | head -n1)}
    [ -n "$wid" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    /usr/bin/import -window root "$work/shot.png" 2>/dev/null || return 1
    /usr/bin/convert "$work/shot.png" -crop "1x1+$((X + WIDTH / 2))+$((Y + HEIGHT / 2))" \
        -format '#%[hex:p{0,0}]' info:- 2>/dev/null | cut -c1-7
}
