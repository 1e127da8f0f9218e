#!/usr/bin/env bash
# Puts Tavrin's data folder on a small tmpfs and fills it while Tavrin runs: Tavrin says once
# that saving fails, with the system's reason and the folder, keeps the new note and picture on
# screen and editable, and puts them all on disk once space is freed, without another change.
# Mounting needs root: without it the test is skipped, loudly.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"

skip() {
    echo "=================================================================="
    echo "SKIPPED: full_disk_desktop_test: $1"
    echo "Writes that really fail are not tested in this run."
    echo "=================================================================="
    exit 77
}
[[ $(id -u) -eq 0 ]] || skip "mounting the small file system needs root"
mount -t tmpfs -o size=256k,mode=0700 tavrin-full-disk "$store" 2>"$root/mount.log" ||
    skip "mount -t tmpfs was refused: $(cat "$root/mount.log")"
unmount() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
    umount "$store" 2>/dev/null || umount -l "$store"
    cleanup
}
trap unmount EXIT
printf '[General]\nwelcomed=true\n' >"$XDG_CONFIG_HOME/Tavrin/Tavrin.conf"

notes() { count_titled Note; }
image_pins() { count_titled 'Pinned Image'; }
is_exactly() { [[ $($1) -eq $2 ]]; }
told() { grep -c "cannot save the pins in $store: No space left on device" "$root/tavrin.log" || true; }
# Tavrin's visible windows of one _NET_WM_WINDOW_TYPE (a notification is a tooltip).
windows_of_type() {
    local w count=0
    for w in $(xdotool search --onlyvisible --classname '^tavrin$' 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$1\b" &&
            count=$((count + 1))
    done
    echo "$count"
}
fill() { dd if=/dev/zero of="$store/filler" bs=4k >/dev/null 2>&1 || true; }

"$tavrin" 2>"$root/tavrin.log" &
pid=$!
pids+=("$pid")
check "the tray icon appears" wait_for 20 is_exactly "count_titled Tavrin" 1
fill
check "the data folder is full" bash -c "! echo x >'$store/probe' 2>/dev/null"
rm -f "$store/probe"

"$tavrin" --new-note
check "a new note opens on the full disk" wait_for 10 is_exactly notes 1
sleep 0.3
xdotool type --delay 20 "written on a full disk"
convert -size 80x80 xc: +noise Random "$root/noise.png"
"$tavrin" --pin-file "$root/noise.png"
check "the picture is pinned on the full disk" wait_for 10 is_exactly image_pins 1
check "the failure is told, with the reason and the folder" wait_for 10 is_exactly told 1
check "it is told in a notification by the tray icon" wait_for 5 is_exactly "windows_of_type TOOLTIP" 1
check "and not by an alert" is_exactly "windows_of_type DIALOG" 0
xdotool type --delay 20 " and edited"
sleep 1
check "it is told once, however many changes fail" is_exactly told 1
pins_on_screen() { count_titled Note 'Pinned Image'; }
check "the pins stay on screen" is_exactly pins_on_screen 2
check "nothing reached the disk" test ! -e "$store/pins.json"

rm -f "$store/filler"
check "once space is free the index is written, with no new change" \
    wait_for 15 grep -qs '"text":"written on a full disk and edited"' "$store/pins.json"
check "the index holds both pins" test "$(grep -o '"id"' "$store/pins.json" | wc -l)" -eq 2
check "the picture is written" wait_for 5 bash -c "identify '$store'/*.png 2>/dev/null | grep -q ' 80x80 '"
check "nothing more is said once saving works" is_exactly told 1

# A later failure is a new episode.
fill
xdotool type --delay 20 "!"
check "a new failure is told again" wait_for 10 is_exactly told 2
rm -f "$store/filler"
check "and written once space is free" wait_for 15 grep -qs '"text":"written on a full disk and edited!"' "$store/pins.json"
check "no temporary file is left" test -z "$(ls -A "$store" | grep '^\.')"

finish
