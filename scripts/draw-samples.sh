#!/usr/bin/env bash
# Draws the sample pictures kept in resources/samples (run once; the results are committed).
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/resources/samples
mkdir -p "$out/night"
im=/usr/bin/convert
"$im" -size 960x600 gradient:'#ff9a3c'-'#5b2a86' \
    -fill '#ffe7a3' -draw 'circle 620,330 620,250' \
    -fill '#2b1838' -draw 'polygon 0,600 0,430 180,360 360,450 520,380 700,470 960,390 960,600' \
    -quality 88 "$out/01 sunset.jpg"
"$im" -size 640x640 xc:'#f4f1ea' \
    -fill '#2f6f8f' -draw 'rectangle 0,0 159,159' -draw 'rectangle 320,0 479,159' \
    -draw 'rectangle 160,160 319,319' -draw 'rectangle 480,160 639,319' \
    -draw 'rectangle 0,320 159,479' -draw 'rectangle 320,320 479,479' \
    -draw 'rectangle 160,480 319,639' -draw 'rectangle 480,480 639,639' \
    -fill '#e0783a' -draw 'circle 320,320 320,240' "$out/02 tiles.png"
"$im" -size 800x800 radial-gradient:'#ffffff'-'#1c7c54' \
    -fill none -stroke '#0d3b2a' -strokewidth 6 \
    -draw 'circle 400,400 400,340' -draw 'circle 400,400 400,260' -draw 'circle 400,400 400,160' \
    -quality 85 "$out/03 rings.jpg"
"$im" -size 420x900 gradient:'#9fd3ff'-'#0b3d91' \
    -fill '#ffffff80' -draw 'rectangle 0,120 420,150' -draw 'rectangle 0,420 420,470' \
    -draw 'rectangle 0,720 420,800' "$out/10 tall.png"
"$im" -size 900x500 xc:'#070b24' -fill '#fff6c8' \
    -draw 'circle 120,90 123,90' -draw 'circle 300,60 302,60' -draw 'circle 480,140 484,140' \
    -draw 'circle 700,80 702,80' -draw 'circle 820,210 823,210' -draw 'circle 60,300 62,300' \
    -draw 'circle 380,260 382,260' -draw 'circle 610,330 613,330' -draw 'circle 250,420 252,420' \
    -fill '#f3f0d8' -draw 'circle 760,380 760,330' -fill '#070b24' -draw 'circle 780,370 780,325' \
    -quality 85 "$out/night/stars.jpg"
