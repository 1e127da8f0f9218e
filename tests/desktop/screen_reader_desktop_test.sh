#!/usr/bin/env bash
# What a screen reader finds of Tavrin over AT-SPI, on an accessibility bus of the test's own: a
# note and an image pin are windows named by what they show, and the shortcuts window is a dialog
# whose fields and Turn Off buttons are named by their action; a new image pin and a refused
# combination are announced while the keyboard stays where it is; in Vietnamese the same tree
# speaks Vietnamese.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
tree_of() { "$(dirname "$0")/atspi_tree.py" Tavrin 2>/dev/null; }
# The system's Python, which the pyatspi package is for.
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "python3-pyatspi is missing: scripts/deps.sh test"; exit 77; }

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1
}
check "the accessibility bus starts" wait_for 10 bus_up
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
already_welcomed
check "the tray icon appears" start_tavrin

# What a screen reader hears as it happens, one `event | role | name` a line.
events=$root/atspi-events
/usr/bin/python3 "$(dirname "$0")/atspi_events.py" Tavrin >"$events" 2>/dev/null &
pids+=($!)
check "the event listener is in place" wait_for 10 grep -qx listening "$events"
heard() { grep -qxF -- "$1" "$events"; }
heard_start() { grep -q -- "^$1" "$events"; } # a pattern

"$tavrin" --new-note
check "a note opens" wait_for 5 is notes 1
check "the note has the keyboard" wait_for 5 note_has_focus
xdotool type --delay 20 'Buy milk'
xdotool key Return
xdotool type --delay 20 'and eggs'
"$tavrin" --pin-file "$(dirname "$0")/../fixtures/pictures/photo.jpg"
check "an image pin opens" wait_for 5 is image_pins 1
check "the new picture is announced" wait_for 10 \
    heard 'object:state-changed:showing | notification | New pin: Pinned picture, 37 × 23'
check "the note kept the keyboard" note_has_focus
# An object of that role, name and description anywhere in Tavrin's tree.
has() { tree_of | sed 's/^ *//' | grep -qxF -- "$1 | $2 | ${3:-}"; }
no_shortcuts_window() { [[ -z $(windows_titled 'Keyboard Shortcuts') ]]; }
check "the note is a frame named by its first line" wait_for 10 has frame 'Note: Buy milk'
check "the image pin is a frame named by the picture's size" has frame 'Pinned picture, 37 × 23'
check "the picture is an image with a name" has image 'Picture, 37 × 23 pixels'

choose shortcuts/pins-open
check "the shortcuts window is a dialog" wait_for 10 has dialog 'Keyboard Shortcuts'
check "its fields are named by their action" has text 'Pin Copied Image' None
check "and its Turn Off buttons" has 'push button' 'Turn off the shortcut for “Pin Copied Image”'
# Recording starts on Enter; a combination of the applications' is refused aloud.
xdotool key Return
xdotool key ctrl+w
check "a refused combination is announced" wait_for 10 \
    heard_start 'object:state-changed:showing | notification | Ctrl+W belongs to applications'
xdotool key Escape
check "Esc then closes the shortcuts window" wait_for 5 no_shortcuts_window
if ((failures)); then tree_of || true; cat "$events"; fi

# The same pins come back in Vietnamese.
check "the note is stored" wait_for 10 grep -q 'and eggs' "$store/pins.json"
stop_tavrin
LANGUAGE=vi check "Tavrin starts again in Vietnamese" start_tavrin
check "the note is named in Vietnamese" wait_for 10 has frame 'Ghi chú: Buy milk'
check "the image pin too" has frame 'Ảnh ghim, 37 × 23'
check "and its picture" has image 'Ảnh, 37 × 23 điểm ảnh'
all_vietnamese() {
    local tree
    tree=$(tree_of) && [[ $tree == *'Ghi chú'* ]] && ! grep -E 'Note|Pinned|Picture|Close' <<<"$tree"
}
check "nothing is left in English" all_vietnamese
if ((failures)); then tree_of || true; fi
finish
