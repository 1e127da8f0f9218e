#!/usr/bin/env bash
# SIGTERM (the session ending, `kill`), SIGINT and SIGHUP quit Tavrin the way its menu does: every
# character typed into a note before the signal is in the index, and no temporary file is left.
# On a full disk (a small tmpfs; root only) what cannot be written is kept in the cache folder,
# and the next start puts it back and says so.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed
export XDG_CACHE_HOME=$root/cache
kept=$XDG_CACHE_HOME/Tavrin/unsaved

# Types into a new note and sends the signal the moment the last key has gone to the server.
type_then_signal() { # signal, text
    "$tavrin" --new-note
    wait_for 10 is notes 1 && wait_for 5 note_has_focus || return 1
    xdotool type --delay 5 "$2"
    kill -"$1" "$pid"
}
# Ended, or ended and not yet waited for.
gone() { ! kill -0 "$1" 2>/dev/null || [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) == Z ]]; }
no_temporaries() { [[ -z $(ls -A "$store" | grep '^\.') ]]; }

for signal in TERM INT HUP; do
    rm -f "$store"/*
    text="every character kept on $signal"
    start_tavrin
    type_then_signal "$signal" "$text"
    check "SIG$signal ends Tavrin" wait_for 10 gone "$pid"
    status=0
    wait "$pid" 2>/dev/null || status=$?
    check "with status 0" test "$status" -eq 0
    check "every character typed before SIG$signal is in the index" \
        test "$(stored_text)" == "$text"
    check "no temporary file is left" no_temporaries
done

if [[ $(id -u) -ne 0 ]] || ! mount -t tmpfs -o size=256k,mode=0700 tavrin-quit-full "$store" 2>"$root/mount.log"; then
    echo "SKIPPED (not root or no tmpfs): SIGTERM on a full disk"
    finish
    exit
fi
trap unmount_store EXIT
told() { grep -c "cannot save the pins in $store: No space left on device" "$root/tavrin.log" || true; }

launch 2>"$root/tavrin.log"
check "Tavrin starts on the small disk" wait_for 10 has_icon
dd if=/dev/zero of="$store/filler" bs=4k >/dev/null 2>&1 || true
type_then_signal TERM "BBBB"
check "the failure was told before the signal" wait_for 10 is told 1
check "SIGTERM ends Tavrin on a full disk, asking nothing" wait_for 10 gone "$pid"
check "nothing new reached the full disk" test ! -e "$store/pins.json"
check "what could not be written is kept in the cache folder" grep -q '"text":"BBBB"' "$kept/pins.json"

rm -f "$store/filler"
launch 2>"$root/tavrin2.log"
check "the next start puts the kept changes into the store" \
    wait_for 15 grep -qs '"text":"BBBB"' "$store/pins.json"
check "and shows the note" wait_for 10 is notes 1
check "and says so" wait_for 10 is count_alerts 1
check "the kept copy is gone" test ! -e "$kept"
answer_alert || true
finish
