#!/usr/bin/env bash
# Restoring and moving pins with the real application on the desktop that scripts/with-desktop.sh
# provides: restored pins appear where their records say with the floating states, a drag reaches
# the index, and a second start leaves the running one alone.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

image_id=0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F
note_id=1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9
convert -size 300x200 xc:steelblue "$store/$image_id.png"
printf '[{"id":"%s","kind":"image","frame":[[100,200],[300,200]],"alpha":1},{"id":"%s","kind":"note","frame":[[900,500],[280,220]],"alpha":0.5,"text":"restored note"}]' \
    "$image_id" "$note_id" >"$store/pins.json"

launch
check "both pins are shown" wait_for 10 is pins_shown 2
image_window=$(windows_titled 'Pinned Image' | head -1)
note_window=$(windows_titled Note | head -1)

check "image pin at its stored frame" test "$(geometry_of "$image_window")" = "100 $((screen_height - 200 - 200)) 300 200"
check "note at its stored frame" test "$(geometry_of "$note_window")" = "900 $((screen_height - 500 - 220)) 280 220"
states=$(xprop -id "$image_window" _NET_WM_STATE _NET_WM_DESKTOP)
check "pin floats above others" grep -q _NET_WM_STATE_ABOVE <<<"$states"
check "pin stays out of the taskbar" grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$states"
check "pin is on every desktop" grep -q 4294967295 <<<"$states"
# X11 panels find the menu entry, and so its icon, for a window by this class.
wm_class=$(xprop -id "$image_window" WM_CLASS | sed -n 's/.*, "\(.*\)"$/\1/p')
entry_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../resources/io.github.tavrin.tavrin.desktop")
check "the window class names the menu entry" test -n "$wm_class" -a "$wm_class" = "$entry_class"
check "note keeps its opacity" grep -q 'WINDOW_OPACITY(CARDINAL) = 21' <(xprop -id "$note_window" _NET_WM_WINDOW_OPACITY)
check "restoring does not rewrite the index" grep -q '"alpha":0.5,"text":"restored note"' "$store/pins.json"

# Drag the image pin by its middle, 150 right and 100 down: the pin follows the pointer while the
# button is held.
goal="250 $((screen_height - 100 - 200)) 300 200"
at_goal() { [[ $(geometry_of "$image_window") == "$goal" ]]; }
nudged_to_goal() { xdotool mousemove_relative 1 0 mousemove_relative -- -1 0; at_goal; }
xdotool mousemove 250 $((screen_height - 300)) mousedown 1
xdotool mousemove 400 $((screen_height - 200))
wait_for 5 nudged_to_goal || echo "the pin did not follow the pointer"
xdotool mouseup 1
moved() { grep -q "\"id\":\"$image_id\",\"kind\":\"image\",\"frame\":\[\[250,100\],\[300,200\]\]" "$store/pins.json"; }
check "a drag moves the pin and reaches the index" wait_for 5 moved
[[ $failures -eq 0 ]] || { cat "$store/pins.json"; echo; geometry_of "$image_window"; }
check "the window follows the drag" at_goal

second_output=$(timeout 10 "$tavrin" 2>&1; echo "exit $?")
check "a second start ends at once" grep -q "exit 0" <<<"$second_output"
check "a second start says why" grep -q "already running" <<<"$second_output"
check "the first one still runs" kill -0 "$pid"
check "the index still holds both pins" test "$(grep -o '"id"' "$store/pins.json" | wc -l)" -eq 2

finish
