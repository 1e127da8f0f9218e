#!/usr/bin/env bash
# Kills Tavrin with SIGKILL while a note is being typed: the index left on disk is whole, holds
# every character that had reached the disk before the kill (at most the write in flight is
# lost), and the next start shows that text.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
printf '[General]\nwelcomed=true\n' >"$XDG_CONFIG_HOME/Tavrin/Tavrin.conf"

notes() { count_titled Note; }
is_exactly() { [[ $($1) -eq $2 ]]; }
note_has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$(windows_titled Note | head -1)" ]]; }
# The stored note's text, or nothing when the index is missing or not whole JSON.
stored_text() {
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[0]["text"], end="")' \
        "$store/pins.json" 2>/dev/null
}

"$tavrin" --new-note &
pid=$!
pids+=("$pid")
check "a new note opens" wait_for 20 is_exactly notes 1
check "the empty note takes the keyboard" wait_for 5 note_has_focus

first="typed and saved before the kill, "
second="and this part is being typed when the process is killed"
xdotool type --delay 15 "$first"
check "typing reaches the index" wait_for 5 grep -q "\"text\":\"$first\"" "$store/pins.json"

# While the second part is typed, remember the longest text seen on disk; then kill.
xdotool type --delay 8 "$second" &
typer=$!
longest=""
deadline=$((SECONDS + 10))
while [[ ${#longest} -lt $((${#first} + 20)) && $SECONDS -lt $deadline ]]; do
    seen=$(stored_text || true)
    [[ ${#seen} -gt ${#longest} ]] && longest=$seen
    sleep 0.005
done
kill -9 "$pid"
wait "$typer" 2>/dev/null || true
echo "on disk before the kill: ${#longest} characters"

after=$(stored_text || true)
echo "on disk after the kill: ${#after} characters of $((${#first} + ${#second})) typed"
check "the index is whole after the kill" test -n "$after"
check "nothing that had reached the disk is lost" test "${after:0:${#longest}}" = "$longest"
check "what is stored is what was typed" test "${first}${second:0:$((${#after} - ${#first}))}" = "$after"
check "typing went on being saved during the second part" test ${#longest} -gt ${#first}

"$tavrin" &
pid=$!
pids+=("$pid")
check "the next start shows the note" wait_for 20 is_exactly notes 1
check "restoring leaves the stored text as it was" test "$(stored_text)" = "$after"

finish
