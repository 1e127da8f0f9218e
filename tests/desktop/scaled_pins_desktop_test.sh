#!/usr/bin/env bash
# Pins on a scaled screen (QT_SCALE_FACTOR=2, then 1.25, 1.5 and 1.75) of the desktop that scripts/with-desktop.sh
# provides: a copied picture without density information opens with one picture pixel on one
# screen pixel, so a one-pixel checkerboard stays crisp, also at an odd size that no whole number
# of points fits; its file holds the copied bytes as they came; at scale 1 the restored pin keeps
# its stored size in points.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed

start_scaled() { QT_SCALE_FACTOR=$1 start_tavrin; } # scale factor
newest_pin() { windows_titled 'Pinned Image' | tail -1; }
# The picture stands pixel for pixel at the top-left corner of the window; the pin's edge, two
# lines one screen pixel wide each, is drawn over its two outermost rings of pixels.
shown_exactly() { # window, png
    local x y w h size inner
    read -r x y w h <<<"$(geometry_of "$1")"
    size=$(identify -format %wx%h "$2")
    inner=$((${size%x*} - 4))x$((${size#*x} - 4))
    import -window root "$root/screen.png"
    convert "$root/screen.png" -crop "$inner+$((x + 2))+$((y + 2))" +repage "$root/shown.png"
    convert "$2" -crop "$inner+2+2" +repage "$root/inner.png"
    [[ $(compare -metric AE "$root/inner.png" "$root/shown.png" null: 2>&1 || true) == 0 ]]
}
# The pointer leaves the pins so that nothing shown on hover covers the picture.
away() { xdotool mousemove 5 5; }
# A one-pixel checkerboard: any resampling turns it grey.
convert -size 240x160 pattern:gray50 -type TrueColor "PNG24:$root/even.png"
convert -size 241x161 pattern:gray50 -type TrueColor "PNG24:$root/odd.png"

check "Tavrin starts at scale 2" start_scaled 2
copy_to_clipboard image/png "$root/even.png" || echo "the clipboard does not hold even.png"
xdotool key ctrl+alt+p
check "the copied picture is pinned" wait_for 10 is image_pins 1
pin=$(newest_pin)
size_of() { geometry_of "$1" | cut -d' ' -f3-; }
check "its window has the picture's pixel size on screen" test "$(size_of "$pin")" = "240 160"
# Qt asks for resize steps of one point over a base of -1 point on a scaled screen; fluxbox
# sized such a window to 65534 pixels.
no_resize_steps() { ! xprop -id "$1" WM_NORMAL_HINTS | grep -q -e 'resize increment' -e 'base size'; }
check "its size hints ask for no resize steps" wait_for 5 no_resize_steps "$pin"
away
check "every pixel of the picture is on the screen unchanged" wait_for 5 shown_exactly "$pin" "$root/even.png"
check "its file holds the copied bytes as they came" wait_for 5 bash -c "cmp -s '$root/even.png' '$store'/*.png"
check "its frame is stored in points" wait_for 5 grep -q '\[120,80\]\]' "$store/pins.json"

copy_to_clipboard image/png "$root/odd.png" || echo "the clipboard does not hold odd.png"
xdotool key ctrl+alt+p
check "a picture of odd size is pinned" wait_for 10 is image_pins 2
pin=$(newest_pin)
away
check "it is shown pixel for pixel too" wait_for 5 shown_exactly "$pin" "$root/odd.png"
stop_tavrin

check "Tavrin starts at scale 1" start_scaled 1
check "both pins are restored" wait_for 10 is image_pins 2
sized_120x80() { windows_titled 'Pinned Image' | while read -r w; do size_of "$w"; done | grep -x "120 80" >/dev/null; }
check "the restored pin keeps its size in points" sized_120x80
check "the stored frame is unchanged" grep -q '\[120,80\]\]' "$store/pins.json"
stop_tavrin

# Fractional scales: pixel for pixel as well, and a palette picture as optimisers write them
# opens and zooms without harm.
convert -size 320x200 pattern:gray50 -type TrueColor "PNG24:$root/check.png"
convert -size 320x200 plasma:fractal -colors 200 "PNG8:$root/palette.png"
for scale in 1.25 1.5 1.75; do
    rm -f "$store"/*
    check "Tavrin starts at scale $scale" start_scaled "$scale"
    "$tavrin" --pin-file "$root/check.png"
    check "a picture is pinned at scale $scale" wait_for 10 is image_pins 1
    pin=$(newest_pin)
    away
    check "it is shown pixel for pixel at scale $scale" wait_for 5 shown_exactly "$pin" "$root/check.png"
    "$tavrin" --pin-file "$root/palette.png"
    check "a palette picture is pinned at scale $scale" wait_for 10 is image_pins 2
    read -r x y w h <<<"$(geometry_of "$(newest_pin)")"
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 4 click 4 click 5
    away
    check "Tavrin still runs after zooming it at scale $scale" wait_for 5 is image_pins 2
    check "and has not ended" kill -0 "$pid"
    stop_tavrin
done

finish
