#!/usr/bin/env bash
# cmake --install puts the executable, the desktop entry and the icons where freedesktop
# conventions put them; the entry passes desktop-file-validate and opens pictures, archives
# and folders with the path as its argument.
set -uo pipefail
build=${1:?usage: install.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() { # check NAME COMMAND...
    if "${@:2}"; then passed=$((passed + 1)); echo "PASS: $1"
    else failed=$((failed + 1)); echo "FAIL: $1"; fi
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
check "install succeeds" [ $? -eq 0 ]
entry="$prefix/share/applications/vavevizez.desktop"
check "executable in bin" test -x "$prefix/bin/Vavevizez"
check "desktop entry installed" test -f "$entry"
check "desktop-file-validate passes" desktop-file-validate "$entry"
check "starts the viewer with one path" grep -qx 'Exec=Vavevizez %f' "$entry"
for type in image/jpeg image/png image/bmp image/gif image/webp image/tiff application/zip \
            inode/directory; do
    check "offered for $type" grep -q "^MimeType=.*$type;" "$entry"
done
check "scalable icon" grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/vavevizez.svg"
png="$prefix/share/icons/hicolor/48x48/apps/vavevizez.png"
check "48 px icon" sh -c "/usr/bin/identify -format '%wx%h %m' '$png' | grep -qx '48x48 PNG'"
check "entry names the icon" grep -qx 'Icon=vavevizez' "$entry"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
