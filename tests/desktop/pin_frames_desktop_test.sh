#!/usr/bin/env bash
# Drives pins with the window manager as a user does, on the desktop that scripts/with-desktop.sh
# provides (openbox): restoring a pin the window manager moves into view writes nothing, an
# Alt+right-drag resize keeps the picture's proportions, it and an Alt+left-drag move survive a
# restart, and image files copied in a file manager become image pins.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed

image_id=0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F
far_id=1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9
convert -size 300x150 xc:steelblue "$store/$image_id.png"
# The note lies where no screen is, as after a monitor was unplugged.
printf '[{"id":"%s","kind":"image","frame":[[200,300],[300,150]],"alpha":1},{"id":"%s","kind":"note","frame":[[5000,3000],[280,220]],"alpha":1,"text":"far away"}]' \
    "$image_id" "$far_id" >"$store/pins.json"
cp "$store/pins.json" "$root/index.before"

# openbox carries out Alt+drags: it begins a move or resize at the first motion past its drag
# threshold and shows the steps from the next motion on in the window's geometry, so each later
# step is taken once the one before is there.
geometry_changed_from() { [[ $(geometry_of "$image_window") != "$1" ]]; }
alt_drag() { # button, steps, dx and dy of each step
    local button=$1 steps=$2 dx=$3 dy=$4 before i
    xdotool keydown alt mousedown "$button"
    xdotool mousemove_relative -- "$dx" "$dy"
    for ((i = 1; i < steps; i++)); do
        before=$(geometry_of "$image_window")
        xdotool mousemove_relative -- "$dx" "$dy"
        wait_for 5 geometry_changed_from "$before" || echo "the window manager did not follow a step"
    done
    xdotool mouseup "$button" keyup alt
}

start_tavrin
check "both pins are shown" wait_for 10 is pins_shown 2
image_window=$(windows_titled 'Pinned Image' | head -1)
# Nothing may be written, whatever the window manager did while the pins came up.
outlast_settling
check "restoring does not write the index" cmp -s "$root/index.before" "$store/pins.json"

check "the image pin tells the window manager its proportions" \
    grep -q "aspect ratio: 30000/15000" <(xprop -id "$image_window" WM_NORMAL_HINTS)

# Alt + right button drag resizes in openbox, from the corner nearest the pointer.
read -r x y w h < <(geometry_of "$image_window")
move_pointer $((x + w - 20)) $((y + h - 15)) || echo "the pointer did not reach the pin"
alt_drag 3 6 25 10
# Tavrin stores the frame once the resize has settled, as the window then stands.
resize_stored() { [[ $(stored_frame "$image_id") != "[[200,300],[300,150]]" ]]; }
wait_for 5 resize_stored || echo "the resize did not reach the index"
read -r x2 y2 w2 h2 < <(geometry_of "$image_window")
check "the window manager resized the pin ($w x $h to $w2 x $h2)" test "$w2" -gt "$w"
check "the picture keeps its proportions ($w2 x $h2)" test $((w2 - 2 * h2)) -ge -2 -a $((w2 - 2 * h2)) -le 2
resized_saved() { [[ $(stored_frame "$image_id") == "[[$x2,$((screen_height - y2 - h2))],[$w2,$h2]]" ]]; }
check "the resize reaches the index once it settles" wait_for 5 resized_saved
check "that save keeps the far pin's stored frame" test "$(stored_frame "$far_id")" = "[[5000,3000],[280,220]]"

# Alt + left button drag moves in openbox; it tells the new place once the button is up.
move_pointer $((x2 + 40)) $((y2 + 40)) || echo "the pointer did not reach the pin"
alt_drag 1 4 -20 15
moved_by_wm() { read -r x3 y3 _ _ < <(geometry_of "$image_window"); [[ $x3 -eq $((x2 - 80)) && $y3 -eq $((y2 + 60)) ]]; }
check "the window manager moved the pin" wait_for 5 moved_by_wm
x2=$((x2 - 80)) y2=$((y2 + 60))
check "the move reaches the index once it settles" wait_for 5 resized_saved
[[ $failures -eq 0 ]] || { cat "$store/pins.json"; echo; geometry_of "$image_window"; }

stop_tavrin
start_tavrin
check "both pins are back" wait_for 10 is pins_shown 2
image_window=$(windows_titled 'Pinned Image' | head -1)
check "the resized pin comes back at its new size" test "$(geometry_of "$image_window")" = "$x2 $y2 $w2 $h2"

# A file manager's copy: the files' addresses as text/uri-list.
convert -size 120x80 xc:tomato "$root/a.png"
convert -size 60x90 xc:gold "$root/b.png"
echo "not a picture" >"$root/c.txt"
printf 'file://%s\r\nfile://%s\r\nfile://%s\r\n' "$root/a.png" "$root/c.txt" "$root/b.png" >"$root/copied"
check "the clipboard holds the file list" copy_to_clipboard text/uri-list "$root/copied"
check "--pin-clipboard returns 0" timeout 20 "$tavrin" --pin-clipboard
three_images() { [[ $(count_titled 'Pinned Image') -eq 3 && $(records image) -eq 3 ]]; }
check "the copied pictures become image pins" wait_for 10 three_images
check "no note was made of their paths" test "$(count_titled Note)" -eq 1

finish
