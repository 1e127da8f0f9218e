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
trap unmount_store EXIT
already_welcomed

told() { grep -c "cannot save the pins in $store: No space left on device" "$root/tavrin.log" || true; }
fill() { dd if=/dev/zero of="$store/filler" bs=4k >/dev/null 2>&1 || true; }
# A save that fails still makes its temporary file in the data folder and takes it away again,
# which changes the folder's time: a failed save since that time, and over.
folder_time() { stat -c %y "$store"; }
failed_save_since() { [[ $(folder_time) != "$1" && -z $(ls -A "$store" | grep '^\.') ]]; }

launch 2>"$root/tavrin.log"
check "the tray icon appears" wait_for 20 is "count_titled Tavrin" 1
fill
check "the data folder is full" bash -c "! echo x >'$store/probe' 2>/dev/null"
rm -f "$store/probe"

"$tavrin" --new-note
check "a new note opens on the full disk" wait_for 10 is notes 1
check "the new note takes the keyboard" wait_for 5 note_has_focus
xdotool type --delay 20 "written on a full disk"
convert -size 80x80 xc: +noise Random "$root/noise.png"
"$tavrin" --pin-file "$root/noise.png"
check "the picture is pinned on the full disk" wait_for 10 is image_pins 1
check "the failure is told, with the reason and the folder" wait_for 10 is told 1
check "it is told in a notification by the tray icon" wait_for 5 is "count_of_type TOOLTIP" 1
check "and not by an alert" is "count_of_type DIALOG" 0
before_edit=$(folder_time)
xdotool type --delay 20 " and edited"
wait_for 10 failed_save_since "$before_edit" || echo "no save failed after the edit"
check "it is told once, however many changes fail" is told 1
check "the pins stay on screen" is pins_shown 2
check "nothing reached the disk" test ! -e "$store/pins.json"

rm -f "$store/filler"
check "once space is free the index is written, with no new change" \
    wait_for 15 grep -qs '"text":"written on a full disk and edited"' "$store/pins.json"
check "the index holds both pins" test "$(grep -o '"id"' "$store/pins.json" | wc -l)" -eq 2
check "the picture is written" wait_for 5 bash -c "identify '$store'/*.png 2>/dev/null | grep -q ' 80x80 '"
check "nothing more is said once saving works" is told 1

# A later failure is a new episode.
fill
xdotool type --delay 20 "!"
check "a new failure is told again" wait_for 10 is told 2
rm -f "$store/filler"
check "and written once space is free" wait_for 15 grep -qs '"text":"written on a full disk and edited!"' "$store/pins.json"
check "no temporary file is left" test -z "$(ls -A "$store" | grep '^\.')"

finish
