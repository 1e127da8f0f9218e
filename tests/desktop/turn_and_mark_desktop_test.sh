#!/usr/bin/env bash
# Turning, mirroring and marking up an image pin with real keys and pointer. R, Shift+R, H and V
# turn and mirror the picture: the stored PNG is the turned picture pixel for pixel and the pin
# takes its shape around its centre, kept after a restart. M opens the marking toolbar; a box
# dragged on the pin and kept with Enter is in the stored PNG, with the picture before it beside
# it; a mark undone with Ctrl+Z is not. "Remove Marks" in the pin's menu brings the picture back
# and the file beside it goes, as does one that no pin names at launch, and one whose pin closes.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

id=3C9E1A2B-4D5F-4A6B-8C7D-9E0F1A2B3C4D
stray=4D0F2B3C-5E6A-4B7C-9D8E-0F1A2B3C4D5E
png=$store/$id.png
original=$store/$id.original.png
# Steel blue with a red corner at the top left, so every turn and mirror shows where it went.
convert -size 300x200 xc:steelblue -fill red -draw 'rectangle 0,0 9,9' "$png"
cp "$png" "$root/first.png"
cp "$png" "$store/$stray.original.png"
printf '[{"id":"%s","kind":"image","frame":[[100,200],[300,200]],"alpha":1}]' "$id" >"$store/pins.json"
already_welcomed

pixel() { convert "$png" -format "%[pixel:p{$1,$2}]" info: 2>/dev/null; }
red_at() { [[ $(pixel "$1" "$2") == @(red|srgb\(255,0,0\)|srgba\(255,0,0,1\)) ]]; }
# The marks' first colour, a red of its own.
marked_at() { [[ $(pixel "$1" "$2") == @(srgb\(230,30,40\)|srgba\(230,30,40,1\)) ]]; }
not_marked_at() { ! marked_at "$1" "$2"; }
same_pixels() { cmp -s <(convert "$1" rgba:- 2>/dev/null) <(convert "$2" rgba:-); }
toolbars() { count_titled 'Mark Up'; }
size_is() { [[ $(identify -format '%wx%h' "$png" 2>/dev/null) == "$1" ]]; }
pin_window() { windows_titled 'Pinned Image' | head -1; }
shown_as() { [[ $(geometry_of "$(pin_window)") == "$*" ]]; }
stored_as() { [[ $(stored_frame "$id") == "$1" ]]; }
focus_pin() {
    local pin
    pin=$(pin_window)
    move_pointer "$1" "$2"
    xdotool click 1
    wait_for 5 has_focus "$pin"
}

start_tavrin
check "the pin is shown" wait_for 10 is image_pins 1
check "a picture before marks that no pin names is removed at launch" \
    wait_for 10 test ! -e "$store/$stray.original.png"
top=$((screen_height - 200 - 200))
check "the pin is at its stored frame" wait_for 5 shown_as 100 "$top" 300 200
outlast_settling
focus_pin 250 $((top + 100)) || echo "the pin did not take the keyboard"

xdotool key r
check "R turns the pin around its centre" wait_for 5 shown_as 150 $((top - 50)) 200 300
check "the stored picture is turned: 200 × 300" wait_for 10 size_is 200x300
check "its red corner went to the top right" red_at 199 0
check "the index holds the turned frame" wait_for 5 stored_as "[[150,150],[200,300]]"
xdotool key shift+r
check "Shift+R turns it back" wait_for 5 shown_as 100 "$top" 300 200
check "the picture is back as it was" wait_for 10 same_pixels "$png" "$root/first.png"
xdotool key h
check "H mirrors it left to right" wait_for 10 red_at 299 0
xdotool key v
check "V mirrors it top to bottom" wait_for 10 red_at 299 199
check "a mirror keeps the pin's frame" shown_as 100 "$top" 300 200

stop_tavrin
start_tavrin
check "after a restart the pin is shown again" wait_for 10 is image_pins 1
check "where it was" wait_for 5 shown_as 100 "$top" 300 200
check "with the mirrored picture" red_at 299 199
cp "$png" "$root/unmarked.png"
outlast_settling
focus_pin 250 $((top + 100)) || echo "the pin did not take the keyboard"

xdotool key m
check "M opens the marking toolbar" wait_for 5 is toolbars 1
# The rectangle, then a box from (40, 40) to (140, 120) of the picture, and a second one undone.
drag() {
    xdotool mousemove $((100 + $1)) $((top + $2)) mousedown 1
    xdotool mousemove $((100 + $1 + 10)) $((top + $2 + 10))
    xdotool mousemove $((100 + $3)) $((top + $4)) mouseup 1
}
xdotool key 4
drag 40 40 140 120
drag 180 40 260 120
xdotool key ctrl+z
if [[ -n ${TAVRIN_MARKUP_SHOT:-} ]]; then
    xdotool key 8 && move_pointer 200 $((top + 160)) && xdotool click 1
    xdotool key 3 && drag 200 150 280 180
    import -window root "$TAVRIN_MARKUP_SHOT"
fi
xdotool key Return
check "Enter closes the toolbar" wait_for 5 is toolbars 0
check "the box is in the stored picture" wait_for 10 marked_at 90 40
check "inside the box the picture stays" wait_for 5 not_marked_at 90 80
check "the box undone is not there" not_marked_at 220 40
check "the picture before the marks is kept beside it" same_pixels "$original" "$root/unmarked.png"

stop_tavrin
start_tavrin
check "after a restart the marks are still there" wait_for 10 marked_at 90 40
check "and so is the picture before them" test -e "$original"
outlast_settling
focus_pin 250 $((top + 100)) || echo "the pin did not take the keyboard"
# Remove Marks stands above Fold, Copy Text and Close Pin, the last items of the pin's menu.
xdotool key Menu
check "the pin's menu opens" wait_for 5 menu_open
xdotool key Up Up Up Up Return
check "Remove Marks brings the picture back" wait_for 10 same_pixels "$png" "$root/unmarked.png"
check "and the file beside it goes" wait_for 10 test ! -e "$original"

focus_pin 250 $((top + 100)) || echo "the pin did not take the keyboard"
xdotool key m
check "M opens the toolbar again" wait_for 5 is toolbars 1
drag 40 40 140 120
xdotool key Escape
check "Esc leaves the toolbar" wait_for 5 is toolbars 0
check "without the marks" same_pixels "$png" "$root/unmarked.png"
check "the pin stays open" is image_pins 1

xdotool key m
wait_for 5 is toolbars 1 || echo "the toolbar did not open"
drag 40 40 140 120
xdotool key Return
check "marked again" wait_for 10 test -e "$original"
wait_for 5 has_focus "$(pin_window)" || focus_pin 250 $((top + 100)) || true
xdotool key Escape
check "Esc closes the pin" wait_for 5 is image_pins 0
check "its picture before the marks goes with it" wait_for 10 test ! -e "$original"
[[ $failures -eq 0 ]] || { describe_windows; cat "$store/pins.json"; echo; ls -l "$store"; }

finish
