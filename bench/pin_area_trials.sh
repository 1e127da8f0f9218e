#!/usr/bin/env bash
# How soon Pin Screen Area covers the screen, beside the time one grab of the whole screen takes
# in the same run on the same screen, and what the cover costs in memory. Tavrin is already
# running in the tray; a trial runs the command that asks for the cover and stops the clock when
# the X server maps a window as large as the screen. The median of the trials is printed, with
# Tavrin's time as a multiple of the grab's, then Tavrin's resident memory before and while its
# cover shows.
# Run it inside a private desktop on an optimised build without sanitizers, once per screen size:
#   TAVRIN_TEST_SCREEN=3840x2160 scripts/with-desktop.sh bench/pin_area_trials.sh build-bench/tavrin
set -euo pipefail
tavrin=$(readlink -f "$1")
trials=${2:-9}
source "$(dirname "$0")/../tests/desktop/lib.sh"
already_welcomed

# Root windows' maps, as xev reports them, one line each.
exec {events}< <(stdbuf -oL xev -root -event substructure)
xev_pid=$!
pids+=("$xev_pid")
# Reads map reports until the window mapped is as large as the screen; prints its id.
wait_for_cover() {
    local line window size
    while read -r -t 10 -u "$events" line; do
        [[ $line =~ ^event\ 0x[0-9a-f]+,\ window\ (0x[0-9a-f]+),\ override ]] || continue
        window=${BASH_REMATCH[1]}
        size=$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
        [[ $size == "${screen_width}x$screen_height" ]] && { echo "$window"; return 0; }
    done
    return 1
}
# Drains reports that came before a trial.
drain() { local line; while read -r -t 0.2 -u "$events" line; do :; done; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ms_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }
status_kb() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$pid/status"; }
mb() { awk -v k="$1" 'BEGIN { printf "%.0f MB", k / 1024 }'; }

# One trial: runs the command, waits for the full-screen window, closes it with Esc.
trial() { # command...
    local start window
    drain
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 &
    window=$(wait_for_cover) || { echo "no overlay" >&2; return 1; }
    ms_since "$start"
    xdotool key Escape
    wait_for 5 gone "$window"
    wait "$!" 2>/dev/null || true
}
gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

echo "== screen ${screen_width}x$screen_height, median of $trials trials"
start_tavrin
tavrin_ms=()
for ((i = 0; i < trials; i++)); do tavrin_ms+=("$(trial "$tavrin" --pin-area)"); done
tavrin_median=$(printf '%s\n' "${tavrin_ms[@]}" | median)
echo "tavrin --pin-area to its cover: $tavrin_median ms (${tavrin_ms[*]})"

if [[ $screen_width == 3840 ]]; then
    before=$(status_kb VmRSS)
    "$tavrin" --pin-area
    wait_for_cover >/dev/null
    xdotool mousemove 1000 700
    sleep 1 # the cover's first frames are painted; nothing else marks it
    echo "tavrin resident memory: $(mb "$before") before, $(mb "$(status_kb VmRSS)") with the cover" \
        "(one frozen screen is $(mb $((screen_width * screen_height * 4 / 1024))))"
    xdotool key Escape
fi
stop_tavrin

# The floor: reading the whole screen once from the X server, which the cover must do first.
grab_ms=()
for ((i = 0; i < trials; i++)); do
    start=$EPOCHREALTIME
    xwd -root -silent >/dev/null
    grab_ms+=("$(ms_since "$start")")
done
grab_median=$(printf '%s\n' "${grab_ms[@]}" | median)
echo "one screen grab (xwd -root): $grab_median ms (${grab_ms[*]})"
awk -v t="$tavrin_median" -v g="$grab_median" \
    'BEGIN { printf "tavrin cover / one screen grab: %.2f\n", t / g }'
