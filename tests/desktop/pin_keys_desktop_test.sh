#!/usr/bin/env bash
# Keys on a focused pin with the real application. An image pin, after a click and with the pointer
# gone elsewhere: Space leaves the pin alone, the arrows move it and the move reaches the index,
# the Menu key opens its menu at the pin, and Esc closes it so that the tray menu can reopen it.
# A note: Alt+Right moves it, typing still types, Ctrl+W closes it.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

image_id=6A1F0E2D-3C4B-4A59-8E7D-1F2A3B4C5D6E
convert -size 300x200 xc:steelblue "$store/$image_id.png"
note_id=7B2E1F3C-4D5A-4B6C-9D8E-2F3A4B5C6D7E
printf '[{"id":"%s","kind":"image","frame":[[100,200],[300,200]],"alpha":1},{"id":"%s","kind":"note","frame":[[600,200],[280,200]],"alpha":1,"text":"note"}]' \
    "$image_id" "$note_id" >"$store/pins.json"
already_welcomed
# With only the note open, the tray menu's eighth item (after Focus Next Pin and Close All)
# reopens the last pin closed.
menu_items[reopen/pins-open]=8

start_tavrin
check "the pins are shown" wait_for 10 is pins_shown 2
pin=$(windows_titled 'Pinned Image' | head -1)
top=$((screen_height - 200 - 200))
shown_at() { [[ $(geometry_of "$pin") == "$1 $2 300 200" ]]; }
check "the pin is at its stored frame" shown_at 100 "$top"
outlast_settling

# A click on the picture gives the pin the keyboard; the pointer then leaves, and the ✕ with it.
move_pointer 250 $((top + 100))
xdotool click 1
check "a click gives the pin the keyboard" wait_for 5 has_focus "$pin"
move_pointer $((screen_width - 200)) 80

# Space first: keys are handled in order, so once the arrow's move shows, Space has been handled.
xdotool key space Right
check "Space leaves the pin open, and Right moves it by a pixel" wait_for 5 shown_at 101 "$top"
check "only the move: the pin is still shown" is image_pins 1
xdotool key shift+Down
check "Shift+Down moves it by ten pixels" wait_for 5 shown_at 101 $((top + 10))
moved() { [[ $(stored_frame "$image_id") == "[[101,190],[300,200]]" ]]; }
check "the index records the move once it settles" wait_for 5 moved

xdotool key Menu
check "the Menu key opens the pin's menu" wait_for 5 menu_open
menu_inside_pin() {
    local x y w h
    read -r x y w h < <(geometry_of "$(menu_window | head -1)")
    ((x >= 101 && x < 401 && y >= top + 10 && y < top + 210))
}
check "the menu opens at the pin, not at the pointer" menu_inside_pin
xdotool key Escape
check "Esc closes the menu first" wait_for 5 menu_closed
check "and leaves the pin open" is image_pins 1

wait_for 5 has_focus "$pin" || echo "the pin did not get the keyboard back"
xdotool key Escape
check "Esc closes the pin" wait_for 5 is image_pins 0
choose reopen/pins-open
check "the tray menu reopens it" wait_for 10 is image_pins 1
pin=$(windows_titled 'Pinned Image' | head -1)
check "where the keys moved it" wait_for 5 shown_at 101 $((top + 10))

note=$(windows_titled Note | head -1)
note_top=$((screen_height - 200 - 200))
note_at() { [[ $(geometry_of "$note") == "$1 $note_top 280 200" ]]; }
move_pointer 740 $((note_top + 100))
xdotool click 1
check "a click gives the note the keyboard" wait_for 5 has_focus "$note"
xdotool key alt+Right
check "Alt+Right moves the note by a pixel" wait_for 5 note_at 601
typed() { [[ $(python3 -c 'import json, sys; print([p.get("text") for p in json.load(open(sys.argv[1])) if p["id"] == sys.argv[2]][0], end="")' "$store/pins.json" "$note_id" 2>/dev/null) == "note!" ]]; }
xdotool key ctrl+End exclam
check "typing still types into the note" wait_for 5 typed
xdotool key ctrl+w
check "Ctrl+W closes the note" wait_for 5 is notes 0
check "and only the note" is image_pins 1
[[ $failures -eq 0 ]] || { describe_windows; cat "$store/pins.json"; echo; }

finish
