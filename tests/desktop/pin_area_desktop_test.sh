#!/usr/bin/env bash
# Pinning a screen area on the desktop that scripts/with-desktop.sh provides: the dragged area
# becomes an image pin holding exactly those pixels, standing exactly where they were; Esc and a
# right click leave nothing; the wheel zooms a pin and Ctrl+wheel fades it; the second of two
# monitors and a scaled screen work too.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed

covers() { count_titled 'Pin Screen Area'; }
pngs() { ls "$store"/*.png 2>/dev/null | wc -l; }
# The area picker takes the area from where the button goes down to where it comes up; each
# step is taken once the pointer stands where the one before put it.
drag() { # x1 y1 x2 y2
    move_pointer "$1" "$2" && xdotool mousedown 1
    move_pointer $((($1 + $3) / 2)) $((($2 + $4) / 2))
    move_pointer "$3" "$4"
    xdotool mouseup 1
}

# Something with many different pixels to pin, drawn on the screen before it is taken.
show_picture 640 400 150 120 7

check "Tavrin starts" start_tavrin
import -window root "$root/before.png"
"$tavrin" --pin-area
check "a cover shows the frozen screen" wait_for 10 is covers 1
drag 300 200 500 350
check "releasing pins the area" wait_for 10 is image_pins 1
check "the cover is gone" wait_for 5 is covers 0
check "its record reaches the index" wait_for 5 is "records image" 1
check "its picture is written" wait_for 5 is pngs 1
check "the picture holds exactly the area's pixels" same_pixels "$(newest_png)" "$root/before.png" 200x150+300+200
pin=$(windows_titled 'Pinned Image' | head -1)
check "the pin stands exactly over the area" test "$(geometry_of "$pin")" = "300 200 200 150"

for how in Escape right-click; do
    "$tavrin" --pin-area
    check "a cover shows for $how" wait_for 10 is covers 1
    if [[ $how == Escape ]]; then xdotool key Escape; else xdotool mousemove 700 600 click 3; fi
    check "$how closes the cover" wait_for 5 is covers 0
done

# The wheel over the pin: one notch up zooms it 10 % around the pointer; Ctrl+wheel down fades it.
xdotool mousemove 400 275 click 4
zoomed() { [[ $(geometry_of "$pin") =~ ^290\ 19[23]\ 220\ 165$ ]]; }
check "the wheel zooms the pin around the pointer" wait_for 5 zoomed
check "the zoom reaches the index" wait_for 5 grep -q '"frame":\[\[290,[0-9.]*\],\[220,165\]\]' "$store/pins.json"
# The index that holds the zoom holds every pin open before it: a pin that Escape or the right
# click had made would be there by now, and on the screen.
check "Escape and a right click leave no pin" is image_pins 1
check "Escape and a right click leave no record" is "records image" 1
check "Escape and a right click leave no file" is pngs 1
xdotool keydown ctrl click 5 keyup ctrl
check "Ctrl+wheel fades the pin to 90 %" wait_for 5 grep -q '"alpha":0.9' "$store/pins.json"
stop_tavrin

# Two monitors side by side (the first takes over the screen's own): an area on the second one.
if command -v xrandr >/dev/null && xrandr --setmonitor left 960/254x1080/286+0+0 screen &&
    xrandr --setmonitor right 960/254x1080/286+960+0 none; then
    check "Tavrin starts with two monitors" start_tavrin
    import -window root "$root/two.png"
    "$tavrin" --pin-area
    check "a cover shows on each monitor" wait_for 10 is covers 2
    drag 1100 300 1260 420
    check "an area on the second monitor is pinned" wait_for 10 is image_pins 2
    check "its picture is written" wait_for 5 is pngs 2
    check "with its own pixels" same_pixels "$(newest_png)" "$root/two.png" 160x120+1100+300
    stop_tavrin
    xrandr --delmonitor right && xrandr --delmonitor left
else
    check "two monitors can be set up (xrandr --setmonitor)" false
fi

# A scaled screen: the area is taken at device resolution.
QT_SCALE_FACTOR=2 start_tavrin
check "Tavrin starts at scale 2" kill -0 "$pid"
import -window root "$root/scaled.png"
"$tavrin" --pin-area
check "a cover shows at scale 2" wait_for 10 is covers 1
drag 600 400 800 520
check "the scaled area is pinned" wait_for 10 is image_pins 3
check "its picture is written" wait_for 5 is pngs 3
check "the picture has device resolution" test "$(identify -format %wx%h "$(newest_png)")" = 200x120
check "with the area's own pixels" same_pixels "$(newest_png)" "$root/scaled.png" 200x120+600+400
pin=$(windows_titled 'Pinned Image' | while read -r w; do [[ $(geometry_of "$w") == "600 400 200 120" ]] && echo "$w"; done | head -1)
check "the scaled pin stands over the area" test -n "$pin"
stop_tavrin

finish
