# Sourced by the end-to-end scripts: the main window's title, a work folder with a private
# runtime folder, PASS/FAIL counting, and a display of our own with a window manager. Processes
# put in pids are killed at the end, with the display, and the work folder goes.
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
    openbox >"$work/wm.log" 2>&1 &
    wm=$!
    sleep 1
}
