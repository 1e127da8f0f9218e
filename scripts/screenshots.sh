#!/usr/bin/env bash
# Makes the screenshots the AppStream metadata shows, from the real program on the private test
# desktop: run as `scripts/with-desktop.sh scripts/screenshots.sh build/tavrin docs/screenshots`.
# The scene is fixed (stored pins, a drawn picture, the tray menu), so a new build gives the same
# pictures unless what Tavrin draws has changed.
set -euo pipefail
tavrin=$(readlink -f "$1")
out=$(readlink -f "$2")
source "$(dirname "$(readlink -f "$0")")/../tests/desktop/lib.sh"
already_welcomed
mkdir -p "$out"

xsetroot -solid "#34425f"

# A picture worth pinning: a small chart with its labels.
chart=7C1D6E52-3A9B-4F0C-8E27-5B6A4D3C2E10
convert -size 560x350 xc:'#fbfbf8' -font DejaVu-Sans -fill '#222' -pointsize 24 \
    -draw "text 24,44 'Build times this week'" -pointsize 16 -fill '#555' \
    -draw "text 24,330 'Mon'" -draw "text 124,330 'Tue'" -draw "text 224,330 'Wed'" \
    -draw "text 324,330 'Thu'" -draw "text 424,330 'Fri'" \
    -fill '#3d7bd9' -draw 'rectangle 24,170 84,305' -draw 'rectangle 124,120 184,305' \
    -draw 'rectangle 224,210 284,305' -draw 'rectangle 324,90 384,305' \
    -fill '#e07a3a' -draw 'rectangle 424,240 484,305' "$store/$chart.png"
swatch=0A4E8B21-6C3D-4E5F-9172-8A9B0C1D2E3F
convert -size 240x150 gradient:'#ffd36b'-'#e8505b' "$store/$swatch.png"
note=5E2F9A7B-1C4D-4B6E-8F01-2A3B4C5D6E7F
printf '[{"id":"%s","kind":"image","frame":[[680,330],[560,350]],"alpha":1},
{"id":"%s","kind":"image","frame":[[1380,250],[240,150]],"alpha":0.8},
{"id":"%s","kind":"note","frame":[[1300,420],[280,220]],"alpha":1,"text":"%s"}]' \
    "$chart" "$swatch" "$note" \
    'Release checklist\n\n- tag v0.2\n- upload the package\n- update the feed\n- tell the team' \
    >"$store/pins.json"

shoot() { # name
    import -window root -crop "1280x720+$((screen_width - 1280))+$((screen_height - 720))" +repage \
        -strip "$out/$1.png"
}

check "the tray icon appears" start_tavrin
check "the stored pins are shown" wait_for 10 is pins_shown 3
move_pointer 5 5
shoot pins
check "the tray menu opens" open_menu
shoot menu
close_menu
finish
