#!/usr/bin/env bash
# Pictures of awkward shapes on the desktop that scripts/with-desktop.sh provides (openbox, which
# sizes a window from the proportions it is asked to keep): tiny, low, square and very tall
# pictures open exactly at their stored frames, no smaller than the minimum and inside the
# screen, also after a drag; a thin screen area comes back after a restart exactly where it was
# shown; a larger picture pinned after a smaller one leaves it uncovered in part.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed

# The n-th record's stored frame as the window Tavrin shows for it: x y width height, in screen
# pixels from the top-left, whole pixels as ScreenFrames::toQt rounds them.
stored_geometry() { # index in pins.json
    python3 - "$store/pins.json" "$1" "$screen_height" <<'EOF'
import json, sys
(x, y), (w, h) = json.load(open(sys.argv[1]))[int(sys.argv[2])]["frame"]
r = lambda v: int(v + 0.5) if v >= 0 else -int(-v + 0.5)
print(r(x), r(int(sys.argv[3]) - y - h), r(w), r(h))
EOF
}
# The window titled 'Pinned Image' that is not among the given ones.
new_pin() {
    local w
    for w in $(windows_titled 'Pinned Image'); do
        [[ " $* " == *" $w "* ]] || { echo "$w"; return 0; }
    done
    return 1
}
shows_stored() { [[ $(geometry_of "$1") == "$(stored_geometry "$2")" ]]; }
respects_minimum() { local _x _y w h; read -r _x _y w h < <(geometry_of "$1"); ((w >= 80 && h >= 60)); }
inside_screen() {
    local x y w h
    read -r x y w h < <(geometry_of "$1")
    ((x >= 0 && y >= 0 && x + w <= screen_width && y + h <= screen_height))
}
has_aspect_hint() { xprop -id "$1" WM_NORMAL_HINTS | grep -q "aspect ratio"; }
no_aspect_hint() { ! has_aspect_hint "$1"; }

check "Tavrin starts" start_tavrin
# Each picture and whether its frame can have its proportions (so the window manager is asked to
# keep them).
shapes=(50x20:no 600x40:no 30x30:no 100x2000:no 300x150:yes)
seen=()
index=0
for shape in "${shapes[@]}"; do
    size=${shape%%:*}
    convert -size "$size" xc:tomato "$root/$size.png"
    check "--pin-file $size returns 0" timeout 20 "$tavrin" --pin-file "$root/$size.png"
    check "the $size picture is pinned" wait_for 10 is image_pins $((index + 1))
    window=$(new_pin "${seen[@]}")
    seen+=("$window")
    check "its record reaches the index" wait_for 5 is "records image" $((index + 1))
    # A window manager that sizes the window its own way does so as it maps it.
    outlast_settling
    check "the $size pin shows its stored frame ($(geometry_of "$window") for $(stored_geometry $index))" \
        shows_stored "$window" $index
    check "the $size pin is no smaller than the minimum" respects_minimum "$window"
    check "the $size pin lies inside the screen" inside_screen "$window"
    if [[ ${shape#*:} == yes ]]; then
        check "the $size pin asks to keep its proportions" has_aspect_hint "$window"
    else
        check "the $size pin asks for no proportions its frame cannot have" no_aspect_hint "$window"
    fi
    index=$((index + 1))
done

# A drag of the tiny pin by 120 x 80 pixels, held by its upper part which the next pins leave
# uncovered: its frame moves and keeps its size.
tiny=${seen[0]}
read -r x y w h < <(geometry_of "$tiny")
move_pointer $((x + w / 2)) $((y + 15))
xdotool mousedown 1
move_pointer $((x + w / 2 + 60)) $((y + 15 + 40))
move_pointer $((x + w / 2 + 120)) $((y + 15 + 80))
at_goal() { [[ $(geometry_of "$tiny") == "$((x + 120)) $((y + 80)) $w $h" ]]; }
wait_for 5 at_goal || echo "the tiny pin did not follow the pointer: $(geometry_of "$tiny"), from $x $y $w $h"
xdotool mouseup 1
dragged_stored() { shows_stored "$tiny" 0 && at_goal; }
check "the dragged tiny pin is stored as it is shown" wait_for 5 dragged_stored
stop_tavrin

# A screen area 200 x 30 pixels: shown at pinning where it is shown after a restart.
rm -f "$store"/*.png "$store/pins.json"
check "Tavrin starts again" start_tavrin
"$tavrin" --pin-area
covers() { count_titled 'Pin Screen Area'; }
check "a cover shows the frozen screen" wait_for 10 is covers 1
move_pointer 500 400 && xdotool mousedown 1
move_pointer 600 415
move_pointer 700 430
xdotool mouseup 1
check "the thin area is pinned" wait_for 10 is image_pins 1
thin=$(windows_titled 'Pinned Image' | head -1)
check "its record reaches the index" wait_for 5 is "records image" 1
outlast_settling
pinned=$(geometry_of "$thin")
check "the thin pin grows around the area ($pinned)" test "$pinned" = "500 385 200 60"
check "the thin pin is stored as it is shown" shows_stored "$thin" 0
import -window root "$root/thin-pinned.png"
stop_tavrin
start_tavrin
check "the thin pin is back" wait_for 10 is image_pins 1
thin=$(windows_titled 'Pinned Image' | head -1)
outlast_settling
check "the thin pin comes back where it was shown ($(geometry_of "$thin"))" test "$(geometry_of "$thin")" = "$pinned"
import -window root "$root/thin-restored.png"
# The area's own pixels stand where they were taken.
crop() { convert "$1" -crop 200x30+500+400 +repage "$2"; }
crop "$root/thin-pinned.png" "$root/a.png" && crop "$root/thin-restored.png" "$root/b.png"
check "the picture stands on the same pixels after the restart" \
    test "$(compare -metric AE "$root/a.png" "$root/b.png" null: 2>&1 || true)" = 0
stop_tavrin

# A larger picture after a smaller one leaves a band of the smaller one uncovered.
rm -f "$store"/*.png "$store/pins.json"
check "Tavrin starts a third time" start_tavrin
convert -size 480x300 xc:steelblue "$root/small.png"
convert -size 640x427 xc:gold "$root/large.png"
timeout 20 "$tavrin" --pin-file "$root/small.png"
check "the smaller picture is pinned" wait_for 10 is image_pins 1
small=$(windows_titled 'Pinned Image' | head -1)
timeout 20 "$tavrin" --pin-file "$root/large.png"
check "the larger picture is pinned" wait_for 10 is image_pins 2
large=$(new_pin "$small")
read -r sx sy sw sh < <(geometry_of "$small")
read -r lx ly lw lh < <(geometry_of "$large")
partly_uncovered() { ((lx > sx || ly > sy || lx + lw < sx + sw || ly + lh < sy + sh)); }
check "the smaller pin is partly uncovered ($sx $sy $sw $sh under $lx $ly $lw $lh)" partly_uncovered
stop_tavrin

finish
