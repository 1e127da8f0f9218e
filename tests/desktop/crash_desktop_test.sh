#!/usr/bin/env bash
# Kills Tavrin with SIGKILL while a note is being typed: the index left on disk is whole, holds
# every character that had reached the disk before the kill (at most the write in flight is
# lost), and the next start shows that text.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed

launch --new-note
check "a new note opens" wait_for 20 is notes 1
check "the empty note takes the keyboard" wait_for 5 note_has_focus

first="typed and saved before the kill, "
second="and this part is being typed when the process is killed"
xdotool type --delay 15 "$first"
check "typing reaches the index" wait_for 5 grep -q "\"text\":\"$first\"" "$store/pins.json"

# While the second part is typed, remember the longest text seen on disk; then kill.
longest=""
seen_well_into_typing() {
    local seen
    seen=$(stored_text || true)
    [[ ${#seen} -gt ${#longest} ]] && longest=$seen
    [[ ${#longest} -ge $((${#first} + 20)) ]]
}
xdotool type --delay 8 "$second" &
typer=$!
sample_until 10 seen_well_into_typing || echo "the second part did not reach the disk in time"
kill -9 "$pid"
wait "$typer" 2>/dev/null || true
echo "on disk before the kill: ${#longest} characters"

after=$(stored_text || true)
echo "on disk after the kill: ${#after} characters of $((${#first} + ${#second})) typed"
check "the index is whole after the kill" test -n "$after"
check "nothing that had reached the disk is lost" test "${after:0:${#longest}}" = "$longest"
check "what is stored is what was typed" test "${first}${second:0:$((${#after} - ${#first}))}" = "$after"
check "typing went on being saved during the second part" test ${#longest} -gt ${#first}

launch
check "the next start shows the note" wait_for 20 is notes 1
check "restoring leaves the stored text as it was" test "$(stored_text)" = "$after"

finish
