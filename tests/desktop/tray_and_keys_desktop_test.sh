#!/usr/bin/env bash
# The tray icon and the global hot keys of the real application: Ctrl+Alt+P pins the copied
# image, Ctrl+Alt+T opens a note that takes typing, the tray menu opens with a click and its items
# work, launch at login writes and removes the autostart entry, a combination that another
# program holds leaves Tavrin running without it and is told once, and a combination chosen in
# Tavrin.conf is taken instead of the default.
set -euo pipefail
tavrin=$(readlink -f "$1")
grabber=$(readlink -f "$2")
source "$(dirname "$0")/lib.sh"
printf '[General]\nwelcomed=true\n' >"$XDG_CONFIG_HOME/Tavrin/Tavrin.conf"
autostart=$XDG_CONFIG_HOME/autostart/tavrin.desktop

start_tavrin() {
    "$tavrin" &
    pid=$!
    pids+=("$pid")
    wait_for 10 has_icon
}
has_icon() { [[ -n $(windows_titled Tavrin) ]]; }
notes() { count_titled Note; }
image_pins() { count_titled 'Pinned Image'; }
is() { [[ $($1) -eq $2 ]]; }
# Opens the tray menu with a left click and walks it with the keyboard.
menu() {
    local icon
    icon=$(windows_titled Tavrin | head -1)
    xdotool mousemove --window "$icon" 10 10 click 1
    sleep 0.5
    xdotool key "$@"
    sleep 0.3
}

check "the tray icon appears" start_tavrin
convert -size 64x48 xc:tomato "$root/copied.png"
# In the foreground, so it ends with the test and holds none of its output open.
xclip -quiet -selection clipboard -t image/png -i "$root/copied.png" >/dev/null 2>&1 &
pids+=("$!")

xdotool key ctrl+alt+p
check "Ctrl+Alt+P pins the copied image" wait_for 5 is image_pins 1
check "the image pin reaches the index" wait_for 5 is "records image" 1
check "its picture file is written" wait_for 5 bash -c "ls '$store'/*.png >/dev/null 2>&1"
check "the file holds the copied picture" wait_for 5 bash -c "cmp -s '$root/copied.png' '$store'/*.png"

xdotool key ctrl+alt+t
check "Ctrl+Alt+T opens a note" wait_for 5 is notes 1
sleep 0.3
xdotool type --delay 20 "milk and eggs"
check "typing goes into the new note and reaches the index" \
    wait_for 5 grep -q '"text":"milk and eggs"' "$store/pins.json"

# With two pins open the menu reads: pin clipboard, pin area, pin file, new note, hide, close all,
# launch at login, keyboard shortcuts, language, check for updates, about, quit (separators and
# hidden items are skipped by the keyboard).
menu Down Down Down Down Return
check "the tray menu opens with a click and makes a note" wait_for 5 is notes 2
menu Down Down Down Down Down Down Down Return
check "launch at login writes the autostart entry" wait_for 5 test -f "$autostart"
check "the entry starts this program" grep -q "^Exec=.*$tavrin" "$autostart"
menu Down Down Down Down Down Down Down Return
check "launch at login off removes it" wait_for 5 test ! -e "$autostart"
menu Down Down Down Down Down Return
check "hide all pins from the menu" wait_for 5 is notes 0
menu Down Down Down Down Down Return
check "show all pins from the menu" wait_for 5 is notes 2
menu Up Return
check "quit from the menu ends Tavrin" wait_for 5 bash -c "! kill -0 $pid 2>/dev/null"
check "quitting keeps every pin in the index" test "$(records note)" -eq 2 -a "$(records image)" -eq 1

# Another program holds Ctrl+Alt+T.
coproc GRAB { "$grabber" t; }
pids+=("$GRAB_PID")
read -r -t 5 said <&"${GRAB[0]}" || said=""
check "another program holds Ctrl+Alt+T" test "$said" = grabbed
check "Tavrin still starts" start_tavrin
check "and shows the stored pins" wait_for 5 is notes 2
# The tray icon and an alert.
check "and says that Ctrl+Alt+T is held elsewhere" wait_for 5 is "count_titled Tavrin" 2
xdotool key ctrl+alt+t
sleep 1
check "the held combination opens nothing" is notes 2
xdotool key ctrl+alt+p
check "Ctrl+Alt+P still works" wait_for 5 is image_pins 2
check "Tavrin keeps running" kill -0 "$pid"
kill "$pid"
wait "$pid" 2>/dev/null || true
check "Tavrin starts again" start_tavrin
sleep 2
# At most the tray icon, which may still be docking.
check "and does not say it again" test "$(count_titled Tavrin)" -le 1
kill "$pid"
wait "$pid" 2>/dev/null || true

# Another combination for a new note, chosen in the settings (Tavrin keeps its told combinations
# there already, in the same group).
conf=$XDG_CONFIG_HOME/Tavrin/Tavrin.conf
check "the settings have a shortcuts group" grep -qx '\[shortcuts\]' "$conf"
sed -i '/^\[shortcuts\]$/a newNote=Ctrl+Alt+N' "$conf"
check "Tavrin starts with a chosen combination" start_tavrin
xdotool key ctrl+alt+n
check "Ctrl+Alt+N opens a note" wait_for 5 is notes 3

# No tray at start: Tavrin keeps running and a tray that comes later gets the icon.
kill "$pid"
wait "$pid" 2>/dev/null || true
pkill -x trayer
no_tray() { ! xdotool search --classname trayer >/dev/null 2>&1; }
check "the tray is gone" wait_for 5 no_tray
"$tavrin" &
pid=$!
pids+=("$pid")
sleep 2
check "Tavrin runs without a tray" kill -0 "$pid"
check "and shows no icon yet" test -z "$(windows_titled Tavrin)"
# Detached like the one it replaces; it ends with the display.
setsid trayer --edge bottom --align right --widthtype request --height 24 --transparent false \
    >/dev/null 2>&1 < /dev/null &
check "a tray started later gets the icon" wait_for 10 has_icon

finish
