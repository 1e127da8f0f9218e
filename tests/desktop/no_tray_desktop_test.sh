#!/usr/bin/env bash
# The real application started with no tray on the desktop that scripts/with-desktop.sh provides:
# it keeps running, tells the user once why there is no icon, and a tray that comes later gets
# the icon. The desktop's tray is put back when the test ends.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
[[ -n "${TAVRIN_TEST_TRAY_PID_FILE:-}" ]] || { echo "no tray of with-desktop.sh to take away"; exit 77; }
already_welcomed
# A second instead of ten before the user is told; the repeated looks for a tray go on as always.
export TAVRIN_TRAY_WAIT_MS=1000
# Tavrin looks for a tray again every 2 s after telling the user; a second message would come
# within this long.
watch_seconds=5

take_tray_away
no_tray() { ! tray_running; }
check "the tray is gone" wait_for 5 no_tray
launch
check "the user is told there is no tray" wait_for 10 is count_alerts 1
check "Tavrin runs without a tray" kill -0 "$pid"
# The message is titled "Tavrin" as the icon is; nothing else with that title is shown.
not_alert_titled_tavrin() { windows_titled Tavrin | grep -vxF -f <(alerts) || true; }
check "and shows no icon yet" test -z "$(not_alert_titled_tavrin)"

# Every message shown while the tray stays away, answered as soon as it has the keyboard.
told=$(alerts)
answer_alert || echo "the message did not take the keyboard"
note_alerts() { told+=$'\n'$(alerts); }
watch_during "$watch_seconds" note_alerts
check "the user is told once" test "$(grep -v '^$' <<<"$told" | sort -u | wc -l)" -eq 1
check "and the message closed" no_alert
check "Tavrin still runs" kill -0 "$pid"

put_tray_back
check "a tray started later gets the icon" wait_for 10 has_icon

finish
