#!/usr/bin/env bash
# Folding pins with the real application. Shift with a double click folds an image pin to a
# thumbnail strip at its top-left corner, above other windows, and leaves the stored frame;
# dragging the strip moves the stored frame with it; the same gesture unfolds it there. A note
# folds to its first line with Ctrl+M and back.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

image_id=4C3B2A19-0F1E-4D2C-8B3A-495867A7B8C9
convert -size 300x200 xc:steelblue "$store/$image_id.png"
note_id=5D4C3B2A-1F0E-4E3D-9C4B-5A6978B8C9D0
printf '[{"id":"%s","kind":"image","frame":[[100,200],[300,200]],"alpha":1},{"id":"%s","kind":"note","frame":[[600,200],[280,200]],"alpha":1,"text":"Shopping list\\nmilk"}]' \
    "$image_id" "$note_id" >"$store/pins.json"
already_welcomed

start_tavrin
check "the pins are shown" wait_for 10 is pins_shown 2
pin=$(windows_titled 'Pinned Image' | head -1)
top=$((screen_height - 200 - 200))
shown_as() { [[ $(geometry_of "$pin") == "$1 $2 $3 $4" ]]; }
check "the pin is at its stored frame" shown_as 100 "$top" 300 200
outlast_settling

shift_double_click() { # x y
    wait_for 1 double_click_over
    move_pointer "$1" "$2"
    xdotool keydown shift click --repeat 2 --delay 60 1 keyup shift
    last_click_ms=$(now_ms)
}
stays_above() { xprop -id "$pin" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }

# A 300 x 200 picture folds to a strip 40 high with its proportions.
shift_double_click 250 $((top + 100))
check "Shift+double-click folds the pin to a strip at its corner" wait_for 5 shown_as 100 "$top" 60 40
check "the strip stays above other windows" stays_above
outlast_settling
check "folding leaves the stored frame" [ "$(stored_frame "$image_id")" == "[[100,200],[300,200]]" ]

wait_for 1 double_click_over
move_pointer 130 $((top + 20))
xdotool mousedown 1
xdotool mousemove_relative -- 25 15
xdotool mousemove_relative -- 25 15
xdotool mouseup 1
last_click_ms=$(now_ms)
check "the strip is dragged" wait_for 5 shown_as 150 $((top + 30)) 60 40
moved() { [[ $(stored_frame "$image_id") == "[[150,170],[300,200]]" ]]; }
check "the stored frame moves with the strip" wait_for 5 moved

shift_double_click 170 $((top + 50))
check "Shift+double-click unfolds it where the strip was" wait_for 5 shown_as 150 $((top + 30)) 300 200

note=$(windows_titled Note | head -1)
note_top=$((screen_height - 200 - 200))
move_pointer 740 $((note_top + 100))
xdotool click 1
last_click_ms=$(now_ms)
check "a click gives the note the keyboard" wait_for 5 has_focus "$note"
note_as() { [[ $(geometry_of "$note") == "600 $note_top $1 $2" ]]; }
xdotool key ctrl+m
check "Ctrl+M folds the note to its first line" wait_for 5 note_as 180 40
xdotool key ctrl+m
check "Ctrl+M again unfolds it" wait_for 5 note_as 280 200
[[ $failures -eq 0 ]] || { describe_windows; cat "$store/pins.json"; echo; }

finish
