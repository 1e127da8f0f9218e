#!/usr/bin/env bash
# The global hot keys of the real application on the desktop that scripts/with-desktop.sh
# provides: Ctrl+Alt+P pins the copied image, Ctrl+Alt+T opens a note that takes typing, a
# combination that another program holds leaves Tavrin running without it and is told once, and a
# combination chosen in Tavrin.conf is taken instead of the default.
set -euo pipefail
tavrin=$(readlink -f "$1")
grabber=$(readlink -f "$2")
source "$(dirname "$0")/lib.sh"
already_welcomed

check "the tray icon appears" start_tavrin
convert -size 64x48 xc:tomato "$root/copied.png"
copy_to_clipboard image/png "$root/copied.png" || echo "the clipboard does not hold the image"

xdotool key ctrl+alt+p
check "Ctrl+Alt+P pins the copied image" wait_for 5 is image_pins 1
check "the image pin reaches the index" wait_for 5 is "records image" 1
check "its picture file is written" wait_for 5 bash -c "ls '$store'/*.png >/dev/null 2>&1"
check "the file holds the copied picture" wait_for 5 bash -c "cmp -s '$root/copied.png' '$store'/*.png"

xdotool key ctrl+alt+t
check "Ctrl+Alt+T opens a note" wait_for 5 is notes 1
check "the new note has the keyboard" wait_for 5 note_has_focus
xdotool type --delay 20 "milk and eggs"
check "typing goes into the new note and reaches the index" \
    wait_for 5 grep -q '"text":"milk and eggs"' "$store/pins.json"
stop_tavrin

# Another program holds Ctrl+Alt+T.
coproc GRAB { "$grabber" t; }
pids+=("$GRAB_PID")
read -r -t 5 said <&"${GRAB[0]}" || said=""
check "another program holds Ctrl+Alt+T" test "$said" = grabbed
check "Tavrin still starts" start_tavrin
check "and shows the stored pins" wait_for 5 is pins_shown 2
# Ctrl+Alt+P goes after the held combination as a marker: once its pin is there, Tavrin has
# handled every key before it.
xdotool key ctrl+alt+t ctrl+alt+p
check "Ctrl+Alt+P still works" wait_for 5 is image_pins 2
check "the held combination opens nothing" is notes 1
check "Tavrin keeps running" kill -0 "$pid"
check "and says that Ctrl+Alt+T is held elsewhere" wait_for 5 is count_alerts 1
answer_alert || echo "the alert did not take the keyboard"
check "the alert closes" wait_for 5 no_alert
stop_tavrin

check "Tavrin starts again" start_tavrin
# Once this pin is there, launch and the turn after it (where the alert would come) are over.
xdotool key ctrl+alt+p
check "a third picture is pinned" wait_for 5 is image_pins 3
check "and Tavrin does not say it again" is count_alerts 0
stop_tavrin

# Another combination for a new note, chosen in the settings (Tavrin keeps the told
# combinations there already, in the same group).
conf=$XDG_CONFIG_HOME/Tavrin/Tavrin.conf
check "the settings have a shortcuts group" grep -qx '\[shortcuts\]' "$conf"
sed -i '/^\[shortcuts\]$/a newNote=Ctrl+Alt+N' "$conf"
check "Tavrin starts with a chosen combination" start_tavrin
xdotool key ctrl+alt+n
check "Ctrl+Alt+N opens a note" wait_for 5 is notes 2
stop_tavrin

finish
