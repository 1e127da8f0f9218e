#!/usr/bin/env bash
# Under window managers other than the test desktop's own, each on a desktop of its own: fluxbox,
# which gives every new window the keyboard and sized a window on a fractional scale to 65535
# pixels, and IceWM, which gave a new picture the keyboard while a note had it. A new note takes
# the keyboard; a picture pinned meanwhile opens at its own size, pixel for pixel, and the note
# keeps the keyboard, so typing goes on into it; from cold, restored notes take none of what is
# typed into a new one; a click on a framed window while choosing an area pins that window.
set -euo pipefail
tavrin=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")

if [[ -z ${TAVRIN_NESTED_WM:-} ]]; then
    status=0
    for wm in fluxbox icewm; do
        echo "--- under $wm"
        TAVRIN_NESTED_WM=$wm TAVRIN_TEST_WM=$wm "$here/../../scripts/with-desktop.sh" "$0" "$tavrin" ||
            status=1
    done
    exit $status
fi

source "$here/lib.sh"
already_welcomed
newest_pin() { windows_titled 'Pinned Image' | tail -1; }
is_at_least() { (($($1) >= $2)); } # a counting command, then the least count
# The picture stands pixel for pixel inside the pin's two-pixel edge.
shown_exactly() { # window, png
    local x y w h
    read -r x y w h <<<"$(geometry_of "$1")"
    import -window root "$root/screen.png"
    convert "$root/screen.png" -crop "$((w - 4))x$((h - 4))+$((x + 2))+$((y + 2))" +repage "$root/shown.png"
    convert "$2" -crop "$((w - 4))x$((h - 4))+2+2" +repage "$root/inner.png"
    [[ $(compare -metric AE "$root/inner.png" "$root/shown.png" null: 2>&1 || true) == 0 ]]
}
# A one-pixel checkerboard: any resampling turns it grey.
convert -size 320x200 pattern:gray50 -type TrueColor "PNG24:$root/check.png"

start_scaled() { QT_SCALE_FACTOR=$1 start_tavrin; } # scale factor
check "Tavrin starts at scale 1.25 under $TAVRIN_NESTED_WM" start_scaled 1.25
"$tavrin" --new-note
check "a note opens" wait_for 5 is notes 1
check "the note has the keyboard" wait_for 5 note_has_focus
xdotool type --delay 20 'Buy milk'
check "what was typed is stored" wait_for 5 grep -q 'Buy milk' "$store/pins.json"
"$tavrin" --pin-file "$root/check.png"
check "a picture is pinned" wait_for 10 is image_pins 1
pin=$(newest_pin)
check "its window has the picture's size" test "$(geometry_of "$pin" | cut -d' ' -f3-)" = "320 200"
check "the note has the keyboard back" wait_for 5 note_has_focus
xdotool type --delay 20 ' and eggs'
check "typing goes on into the note" wait_for 5 grep -q 'Buy milk and eggs' "$store/pins.json"
xdotool mousemove 5 5
check "the picture is shown pixel for pixel" wait_for 5 shown_exactly "$pin" "$root/check.png"
"$tavrin" --pin-file "$root/check.png"
check "a second picture is pinned" wait_for 10 is image_pins 2
check "it has the picture's size too" \
    test "$(geometry_of "$(newest_pin)" | cut -d' ' -f3-)" = "320 200"
stop_tavrin

# From cold with twelve stored notes, typing the moment a note shows: the restored notes opening
# meanwhile take none of it.
python3 - "$store/pins.json" <<'PY'
import json, sys, uuid
notes = [{"id": str(uuid.uuid4()).upper(), "kind": "note",
          "frame": [[40 + (i % 4) * 260, 40 + (i // 4) * 160], [220, 120]], "alpha": 1,
          "text": f"stored {i}"} for i in range(12)]
json.dump(notes, open(sys.argv[1], "w"))
PY
launch --new-note
check "a note shows" wait_for 20 is_at_least notes 1
xdotool type --delay 10 'abcdefgh'
check "every note opens" wait_for 20 is notes 13
# The stored notes' texts, then the others', one a line.
texts() {
    python3 -c 'import json, sys; t = [r.get("text", "") for r in json.load(open(sys.argv[1]))]
print("\n".join(sorted(x for x in t if x.startswith("stored ")) + [x for x in t if not x.startswith("stored ")]))' \
        "$store/pins.json" 2>/dev/null
}
untouched() { [[ $(texts) == "$(printf 'stored %s\n' 0 1 10 11 2 3 4 5 6 7 8 9)"$'\n'abcdefgh ]]; }
check "the new note holds all that was typed, and no stored note changed" wait_for 5 untouched

# Pin Screen Area finds the window under the pointer by its frame, which IceWM makes a window
# that it does not manage itself.
show_picture 300 200 1300 600 7
read -r x y width height <<<"$(geometry_of "$(picture_window)")"
read -r left right top bottom <<<"$(xprop -id "$(picture_window)" _NET_FRAME_EXTENTS |
    sed 's/.*= //; s/,/ /g')"
"$tavrin" --pin-area
covers() { count_titled 'Pin Screen Area'; }
check "the area cover shows" wait_for 10 is covers 1
move_pointer $((x + 150)) $((y + 100))
xdotool click 1
check "a click on a framed window pins it" wait_for 10 is image_pins 1
check "the pin has the size of the window and its frame" test \
    "$(geometry_of "$(newest_pin)" | cut -d' ' -f3-)" = "$((width + left + right)) $((height + top + bottom))"
stop_tavrin
finish
