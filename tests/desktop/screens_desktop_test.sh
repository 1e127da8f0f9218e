#!/usr/bin/env bash
# Runs the real application while monitors come and go (RandR monitors on the private desktop of
# scripts/with-desktop.sh): a pin out of reach is shown on the nearest monitor, pins on a monitor
# that goes are brought into view and return with it, the window manager's own moves never reach
# the index, and a new note opens on the monitor under the pointer.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

# The desktop's one output becomes the left half; the right half is a monitor without output.
# Everything after this script on the same desktop gets the whole screen back.
restore_monitors() {
    xrandr --delmonitor right >/dev/null 2>&1 || true
    xrandr --delmonitor left >/dev/null 2>&1 || true
}
trap 'restore_monitors; cleanup' EXIT
output=$(xrandr | awk '/ connected/ {print $1; exit}')
half=$((screen_width / 2))
add_right() { xrandr --setmonitor right "$half/254x$screen_height/286+$half+0" none; }
xrandr --setmonitor left "$half/254x$screen_height/286+0+0" "$output"
add_right

# Stored frames have y up from the bottom of the primary (left) monitor.
right_id=1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9
far_id=2B3C4D5E-6F70-4182-93A4-B5C6D7E8F9A0
printf '[{"id":"%s","kind":"note","frame":[[%d,500],[280,220]],"alpha":1,"text":"right"},{"id":"%s","kind":"note","frame":[[9000,9000],[280,220]],"alpha":1,"text":"far"}]' \
    "$right_id" $((half + 240)) "$far_id" >"$store/pins.json"
cp "$store/pins.json" "$root/index"
already_welcomed

launch
check "both notes are shown" wait_for 10 is notes 2
# Pins open in the order of the index.
mapfile -t note_windows < <(windows_titled Note | sort -n)
right_window=${note_windows[0]} far_window=${note_windows[1]}
at() { geometry_of "$1" | cut -d' ' -f1,2; }
is_at() { [[ $(at "$1") == "$2 $3" ]]; }
stored_x=$((half + 240))
stored_y=$((screen_height - 500 - 220))
check "the note on the right monitor is at its stored frame" wait_for 5 is_at "$right_window" $stored_x $stored_y
check "the note out of reach is shown at the top-right of the nearest monitor" \
    wait_for 5 is_at "$far_window" $((screen_width - 280)) 0
index_kept() { cmp -s "$store/pins.json" "$root/index"; }
check "restoring leaves the index as it was" index_kept

# For a second after it places a pin Tavrin stores no move it did not see the user start; the
# monitor goes after that, when only knowing the screens tells the window manager's moves apart.
outlast_settling
xrandr --delmonitor right
check "with the right monitor gone, its note comes into view" \
    wait_for 5 is_at "$right_window" $((half - 280)) $stored_y
check "and so does the note out of reach" wait_for 5 is_at "$far_window" $((half - 280)) 0
check "moves made for the monitor change are not stored" index_kept

add_right
check "with the monitor back, its note returns to its stored frame" \
    wait_for 5 is_at "$right_window" $stored_x $stored_y
check "the note out of reach goes to the nearest monitor again" \
    wait_for 5 is_at "$far_window" $((screen_width - 280)) 0
check "the index is still as it was" index_kept

xdotool mousemove $((half + 100)) 300
"$tavrin" --new-note
check "a new note opens" wait_for 10 is notes 3
new_window=$(windows_titled Note | grep -vx -e "$right_window" -e "$far_window" | head -1)
on_right() { local x; x=$(at "$new_window" | cut -d' ' -f1); ((x >= half && x + 280 <= screen_width)); }
check "the new note is on the monitor under the pointer" on_right
# Saving the new note writes every record: the window manager's own moves of the other two, as
# monitors went and came, must not have reached them.
stored_frames() {
    grep -q "\"id\":\"$right_id\",\"kind\":\"note\",\"frame\":\[\[$stored_x,500\],\[280,220\]\]" "$store/pins.json" &&
        grep -q "\"id\":\"$far_id\",\"kind\":\"note\",\"frame\":\[\[9000,9000\],\[280,220\]\]" "$store/pins.json"
}
check "the new note is saved" wait_for 5 is "records note" 3
check "the other notes keep their stored frames" stored_frames
[[ $failures -eq 0 ]] || { cat "$store/pins.json"; echo; xrandr --listmonitors; }

finish
