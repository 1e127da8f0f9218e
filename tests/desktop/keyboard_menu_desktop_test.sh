#!/usr/bin/env bash
# Tavrin from the keyboard alone: `tavrin --menu` opens the menu at the pointer with the keyboard
# on its first item, so Return and Down work at once; Focus Next Pin, from its hot key or its
# command, hands the X input focus from pin to pin in the order they opened, and back to the first.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
printf '[General]\nwelcomed=true\n[shortcuts]\nfocusNextPin=Ctrl+Alt+J\n' \
    >"$XDG_CONFIG_HOME/Tavrin/Tavrin.conf"

printf 'from the clipboard' >"$root/text"
check "the clipboard holds a text" copy_to_clipboard UTF8_STRING "$root/text"
check "the tray icon appears" start_tavrin
move_pointer 400 300

open_by_keyboard() {
    "$tavrin" --menu && wait_for 5 menu_open
}
# The note that is not one of those given.
new_note() {
    local known=(-e none) w
    for w in "$@"; do known+=(-e "$w"); done
    windows_titled Note | grep -vx "${known[@]}"
}
check "tavrin --menu opens the menu" open_by_keyboard
# The first item is Pin Copied Image: Return alone chooses it.
xdotool key Return
check "Return chooses the first item" wait_for 5 is notes 1
check "it pinned the clipboard's text" wait_for 5 test "$(stored_text)" = "from the clipboard"
check "the menu closed" wait_for 5 menu_closed
first=$(new_note)

xdotool key ctrl+alt+m
check "Ctrl+Alt+M opens the menu" wait_for 5 menu_open
xdotool key Escape
check "Esc closes it" wait_for 5 menu_closed

check "tavrin --menu opens it again" open_by_keyboard
menu=$(menu_window)
read -r menu_x menu_y _ < <(geometry_of "$menu")
check "the menu is at the pointer" test "$menu_x" -ge 390 -a "$menu_x" -le 410 -a "$menu_y" -ge 290 -a "$menu_y" -le 310
# Down three times from the first item reaches New Floating Note.
xdotool key Down Down Down Return
check "Down and Return choose another item" wait_for 5 is notes 2
check "the new note has the keyboard" wait_for 5 note_has_focus
second=$(new_note "$first")
"$tavrin" --new-note
check "a third note opens" wait_for 5 is notes 3
third=$(new_note "$first" "$second")
check "the third has the keyboard" wait_for 5 has_focus "$third"

# From the last pin to the first, then on in the order they opened.
xdotool key ctrl+alt+j
check "the hot key gives the keyboard to the first pin" wait_for 5 has_focus "$first"
xdotool key ctrl+alt+j
check "then to the second" wait_for 5 has_focus "$second"
"$tavrin" --focus-next-pin
check "the command moves on to the third" wait_for 5 has_focus "$third"
"$tavrin" --focus-next-pin
check "and round to the first" wait_for 5 has_focus "$first"

# With a pin that has the keyboard, the menu takes it: the keys choose New Floating Note instead
# of moving in the note's text.
check "the menu opens over a pin that has the keyboard" open_by_keyboard
xdotool key Down Down Down Return
check "the keys reach the menu" wait_for 5 is notes 4

finish
