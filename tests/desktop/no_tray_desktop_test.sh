#!/usr/bin/env bash
# The real application started for the first time with no tray on the desktop that
# scripts/with-desktop.sh provides: the welcome note says how to reach Tavrin without a tray,
# Tavrin keeps running and tells the user once why there is no icon, in a message above the
# note that leaves the note usable and closes with Esc, and a tray that comes later gets the
# icon. The desktop's tray is put back when the test ends.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
[[ -n "${TAVRIN_TEST_TRAY_PID_FILE:-}" ]] || { echo "no tray of with-desktop.sh to take away"; exit 77; }
# A second instead of ten before the user is told; the repeated looks for a tray go on as always.
export TAVRIN_TRAY_WAIT_MS=1000
# Tavrin looks for a tray again every 2 s after telling the user; a second message would come
# within this long.
watch_seconds=5

take_tray_away
no_tray() { ! tray_running; }
check "the tray is gone" wait_for 5 no_tray
launch
check "the welcome note opens" wait_for 10 is notes 1
welcome_without_tray() { stored_text | grep -q "There's no system tray;"; }
check "it says there is no tray rather than pointing to one" wait_for 10 welcome_without_tray
names_commands() { stored_text | grep -q 'tavrin --help'; }
check "and names the commands" names_commands
check "the user is told there is no tray" wait_for 10 is count_alerts 1
check "Tavrin runs without a tray" kill -0 "$pid"
# The message is titled "Tavrin" as the icon is; nothing else with that title is shown.
not_alert_titled_tavrin() { windows_titled Tavrin | grep -vxF -f <(alerts) || true; }
check "and shows no icon yet" test -z "$(not_alert_titled_tavrin)"

alert=$(alerts | head -1)
note=$(windows_titled Note | head -1)
# Bottom to top, as the window manager stacks them.
stacked_above() { # window, window below it
    local stack
    stack=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g')
    local upper lower
    upper=$(grep -nx "$(printf '0x%x' "$1")" <<<"$stack" | cut -d: -f1)
    lower=$(grep -nx "$(printf '0x%x' "$2")" <<<"$stack" | cut -d: -f1)
    [[ -n $upper && -n $lower && $upper -gt $lower ]]
}
check "the message stands above the welcome note" wait_for 5 stacked_above "$alert" "$note"

# The note still takes the pointer and the keyboard while the message is open.
read -r x y w h < <(geometry_of "$note")
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
check "a click gives the note the keyboard" wait_for 5 note_has_focus
xdotool key ctrl+End
xdotool type --delay 20 " typed meanwhile"
typed() { stored_text | grep -q "typed meanwhile$"; }
check "typing reaches the note" wait_for 5 typed
check "the message is still open" is count_alerts 1

# Every message shown while the tray stays away, closed with Esc once it has the keyboard.
told=$(alerts)
xdotool windowactivate "$alert" 2>/dev/null || true
check "the message takes the keyboard" wait_for 5 has_focus "$alert"
xdotool key Escape
check "Esc closes the message" wait_for 5 no_alert
note_alerts() { told+=$'\n'$(alerts); }
watch_during "$watch_seconds" note_alerts
check "the user is told once" test "$(grep -v '^$' <<<"$told" | sort -u | wc -l)" -eq 1
check "and the message stays closed" no_alert
check "Tavrin still runs" kill -0 "$pid"

put_tray_back
check "a tray started later gets the icon" wait_for 10 has_icon

finish
