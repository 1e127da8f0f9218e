#!/usr/bin/env bash
# The tray icon and its menu in the real application on the desktop that scripts/with-desktop.sh
# provides: the menu opens with a click and its items work, launch at login writes and removes
# the autostart entry, and quitting keeps every pin.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed
autostart=$XDG_CONFIG_HOME/autostart/tavrin.desktop

# Two pins open, so the menu holds the pin items.
image_id=0F8C3E2A-5B7D-4C1E-9A6F-2D3B4C5D6E7F
note_id=1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9
convert -size 64x48 xc:tomato "$store/$image_id.png"
printf '[{"id":"%s","kind":"image","frame":[[100,200],[64,48]],"alpha":1},{"id":"%s","kind":"note","frame":[[900,500],[280,220]],"alpha":1,"text":"milk and eggs"}]' \
    "$image_id" "$note_id" >"$store/pins.json"

check "the tray icon appears" start_tavrin
check "the stored pins are shown" wait_for 10 is pins_shown 2

choose new-note
check "the tray menu opens with a click and makes a note" wait_for 5 is notes 2
choose launch-at-login/pins-open
check "launch at login writes the autostart entry" wait_for 5 test -f "$autostart"
check "the entry starts this program" grep -q "^Exec=.*$tavrin" "$autostart"
choose launch-at-login/pins-open
check "launch at login off removes it" wait_for 5 test ! -e "$autostart"
choose hide-or-show-pins
check "hide all pins from the menu" wait_for 5 is notes 0
choose hide-or-show-pins
check "show all pins from the menu" wait_for 5 is notes 2
choose quit
check "quit from the menu ends Tavrin" wait_for 5 ended "$pid"
check "quitting keeps every pin in the index" test "$(records note)" -eq 2 -a "$(records image)" -eq 1

finish
