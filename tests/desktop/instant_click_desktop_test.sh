#!/usr/bin/env bash
# A click whose press and release come in the same instant, as automation and remote-desktop
# tools send them, on the desktop that scripts/with-desktop.sh provides: the pin stays where it
# was when the pointer goes away afterwards, try after try, and a real drag still moves it.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed

image_id=0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F
convert -size 300x200 xc:steelblue "$store/$image_id.png"
printf '[{"id":"%s","kind":"image","frame":[[400,400],[300,200]],"alpha":1}]' "$image_id" >"$store/pins.json"
convert -size 60x40 xc:gold "$root/marker.png"

opacity() { xprop -id "$pin" _NET_WM_WINDOW_OPACITY 2>/dev/null | sed -n 's/.* = //p'; }
opacity_changed_from() { [[ $(opacity) != "$1" ]]; }
marker_shown() { [[ -n $(xdotool search --onlyvisible --name marker.png 2>/dev/null) ]]; }
# The window manager handles what reached it in order: once a window mapped after the pointer
# moved is shown, it has seen that motion and everything asked of it before.
window_manager_caught_up() {
    display -geometry +1600+50 "$root/marker.png" &
    local marker=$!
    wait_for 10 marker_shown || echo "the marker window did not show"
    kill "$marker" && wait "$marker" 2>/dev/null || true
    wait_for 5 eval '! marker_shown' || echo "the marker window did not go"
}

start_tavrin
check "the pin is shown" wait_for 10 is image_pins 1
pin=$(windows_titled 'Pinned Image' | head -1)
outlast_settling
read -r x y w h < <(geometry_of "$pin")
where=$(geometry_of "$pin")
for try in 1 2 3 4 5; do
    move_pointer $((x + w / 2)) $((y + h / 2))
    xdotool mousedown 1 mouseup 1
    # A fade by Ctrl+wheel, taken in turn after the click: once it shows, Tavrin has handled the
    # click and sent whatever the click made it send. Down and up in turn, so each one shows.
    before=$(opacity)
    if ((try % 2)); then wheel=5; else wheel=4; fi
    xdotool keydown ctrl click "$wheel" keyup ctrl
    check "try $try: Tavrin handled the click" wait_for 5 opacity_changed_from "$before"
    # The pointer goes away twice: the window manager sees the second motion even if it took
    # hold of the pointer only after the first.
    move_pointer 1200 700
    window_manager_caught_up
    move_pointer 1300 800
    window_manager_caught_up
    check "try $try: the pin stays where it was ($(geometry_of "$pin"))" test "$(geometry_of "$pin")" = "$where"
done
check "the clicks moved nothing in the index" \
    grep -q '"frame":\[\[400,400\],\[300,200\]\]' "$store/pins.json"

# A real drag, the button held while the pointer goes, still moves the pin and is stored.
move_pointer $((x + w / 2)) $((y + h / 2))
xdotool mousedown 1
move_pointer $((x + w / 2 + 50)) $((y + h / 2 + 30))
move_pointer $((x + w / 2 + 100)) $((y + h / 2 + 60))
at_goal() { [[ $(geometry_of "$pin") == "$((x + 100)) $((y + 60)) $w $h" ]]; }
nudged_to_goal() { xdotool mousemove_relative 1 0 mousemove_relative -- -1 0; at_goal; }
check "a drag moves the pin" wait_for 5 nudged_to_goal
xdotool mouseup 1
stored() { grep -q '"frame":\[\[500,340\],\[300,200\]\]' "$store/pins.json"; }
check "the drag reaches the index" wait_for 5 stored

finish
