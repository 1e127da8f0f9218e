#!/usr/bin/env bash
# Choosing the area to pin on the desktop that scripts/with-desktop.sh provides, by pointer and
# keys: a click on a window pins the window as its window manager draws it, pixel for pixel where
# it stood, also on screens scaled by 2 and 1.5; the arrow keys move the pointer one screen pixel
# (ten with Shift) before and during a drag, and Space held moves the whole area; C copies the
# colour of the pixel under the pointer and leaves the screens frozen; a line on the frozen
# screen says all this, in English and in Vietnamese.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed

covers() { count_titled 'Pin Screen Area' 'Ghim vùng màn hình'; }
crop_of() { echo "$3x$4+$1+$2"; } # x y width height
pin_geometry() { geometry_of "$(windows_titled 'Pinned Image' | head -1)"; }
pin_stands_at() { [[ $(pin_geometry) == "$1" ]]; }
# Qt places windows at whole points: on a scaled screen a frame that starts between two points
# gets its pin up to a screen pixel off, the same size and with the frame's own pixels.
# Off scale 1 a pin stands and measures in whole points, so a frame of an odd number of device
# pixels can be met only to one pixel; its picture is checked to the pixel apart from this.
pin_near() { # offset allowed in screen pixels
    local px py pw ph fx fy fw fh
    read -r px py pw ph <<<"$(pin_geometry)"
    read -r fx fy fw fh <<<"$frame"
    (((pw - fw) ** 2 <= $1 && (ph - fh) ** 2 <= $1 && (px - fx) ** 2 <= $1 && (py - fy) ** 2 <= $1))
}
stands_on_frame() { # offset allowed
    wait_for 5 pin_near "$1" ||
        { echo "  the pin stands at $(pin_geometry), the window's frame at $frame"; return 1; }
}
# Each part starts on an empty store, so no pin restored from the part before covers the screen.
start_fresh() {
    rm -f "$store"/*
    start_tavrin
}
frozen() {
    import -window root "$root/before.png"
    "$tavrin" --pin-area
    wait_for 10 is covers 1
}

# A window with many different pixels, in the frame its window manager draws.
show_picture 500 300 333 177 11
# The frame: the window's own area widened by the extents its window manager gives it.
read -r x y width height <<<"$(geometry_of "$(picture_window)")"
read -r left right top bottom <<<"$(xprop -id "$(picture_window)" _NET_FRAME_EXTENTS |
    sed 's/.*= //; s/,/ /g')"
frame="$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
check "the window manager frames the window" test "$top" -gt 0

# The cover as shown now, and whether it shows as it did in an earlier shot.
shot() { import -window root "$root/$1.png"; }
shows_as() {
    shot now
    [[ $(compare -metric AE "$root/$1.png" "$root/now.png" null: 2>&1 || true) == 0 ]]
}
# Moves the pointer and waits until the cover shows the move.
step_to() { # x y
    shot last
    move_pointer "$1" "$2"
    wait_for 5 eval '! shows_as last'
}
# Over the window and off it, by the top (where the line moves down out of the pointer's way),
# then dragging an area out and back to nothing: back where it started the cover shows as it did,
# with no outline, size or magnifier left anywhere it went.
leaves_no_trail() {
    local point left=true
    step_to 1500 800
    shot rest
    for point in "520 330" "600 20" "120 600" "1500 800"; do step_to $point; done
    wait_for 5 shows_as rest || { echo "  a trail after the pointer went about"; left=false; }
    xdotool mousedown 1
    for point in "1000 400" "1700 1000" "1200 900" "1500 800"; do step_to $point; done
    wait_for 5 shows_as rest || { echo "  a trail after a drag"; left=false; }
    $left
}

for scale in 1 2 1.5; do
    QT_SCALE_FACTOR=$scale start_fresh
    check "a cover shows at scale $scale" frozen
    check "moving the pointer leaves no trail on the cover at scale $scale" leaves_no_trail
    # Released where it was pressed, the drag chooses nothing.
    xdotool mouseup 1
    check "an area of nothing closes the cover at scale $scale" wait_for 5 is covers 0
    check "a cover shows again at scale $scale" frozen
    move_pointer 520 330
    xdotool click 1
    check "a click on the window pins it at scale $scale" wait_for 10 is image_pins 1
    check "the cover is gone at scale $scale" wait_for 5 is covers 0
    check "the picture is the framed window's at scale $scale" \
        wait_for 5 same_pixels "$(newest_png)" "$root/before.png" "$(crop_of $frame)"
    if [[ $scale == 1 ]]; then
        check "the pin stands exactly on the window" stands_on_frame 0
    else
        check "the pin stands on the window at scale $scale" stands_on_frame 1
    fi
    stop_tavrin
done

# The corners placed with the keys: the start one pixel right and down before the press, the end
# two right and ten down during the drag.
start_fresh
check "a cover shows for a drag" frozen
move_pointer 299 199
xdotool key Right Down
check "the arrow keys move the pointer by a pixel" wait_for 5 pointer_at 300 200
xdotool mousedown 1
move_pointer 400 300
move_pointer 500 350
xdotool key Right Right shift+Down
check "during the drag too, Shift by ten" wait_for 5 pointer_at 502 360
xdotool mouseup 1
check "the nudged area is pinned" wait_for 10 is image_pins 1
check "with exactly the intended size and place" wait_for 5 pin_stands_at "300 200 202 160"
check "and its pixels" wait_for 5 same_pixels "$(newest_png)" "$root/before.png" 202x160+300+200
stop_tavrin

# Space held moves the area: its corner follows the pointer again once Space is up.
start_fresh
check "a cover shows for moving the area" frozen
move_pointer 300 200 && xdotool mousedown 1
move_pointer 350 250
move_pointer 400 300
xdotool keydown space
move_pointer 450 330
xdotool keyup space
move_pointer 460 350
xdotool mouseup 1
check "the moved area is pinned" wait_for 10 is image_pins 1
check "where Space took it, its end where the pointer left it" \
    wait_for 5 pin_stands_at "350 230 110 120"
stop_tavrin

# C: the colour of the pixel under the pointer, as #RRGGBB, while the screens stay frozen.
start_fresh
check "a cover shows for the colour" frozen
move_pointer 457 281
xdotool key c
colour=$(convert "$root/before.png" -crop 1x1+457+281 -format '#%[hex:p{0,0}]' info:)
clipboard_is() { [[ $(xclip -o -selection clipboard 2>/dev/null) == "$1" ]]; }
check "C copies the pixel's colour ($colour)" wait_for 5 clipboard_is "$colour"
check "the cover stays" is covers 1
import -window root "$root/magnifier.png"
xdotool key Escape
check "Esc still closes it" wait_for 5 is covers 0
check "and leaves no pin" is image_pins 0
stop_tavrin

# The line on the frozen screen, read back from the screen in each language.
says() { # tesseract language, words
    import -window root -crop "${screen_width}x70+0+0" +repage "$root/top.png"
    convert "$root/top.png" -resize 300% -negate "$root/top-large.png"
    tesseract "$root/top-large.png" - -l "$1" 2>/dev/null | tr '\n' ' ' | grep -qi "$2"
}
for language in en vi; do
    LANGUAGE=$language start_fresh
    check "a cover shows in $language" frozen
    if [[ $language == en ]]; then
        check "the line says how, in English" wait_for 5 says eng 'Drag an area or click a window'
        check "and names the keys" says eng 'C: copy the colour'
    else
        check "the line says how, in Vietnamese" wait_for 5 says vie 'Kéo để chọn vùng'
        check "and names the keys" says vie 'C: copy màu'
    fi
    xdotool key Escape
    wait_for 5 is covers 0
    stop_tavrin
done

finish
