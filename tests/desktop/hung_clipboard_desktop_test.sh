#!/usr/bin/env bash
# A program that took the clipboard and then stopped answering, or lists a picture it never
# sends, does not hold Tavrin: --pin-clipboard is told at once that the program holding the
# clipboard did not answer, and the next request is served.
set -euo pipefail
tavrin=$(readlink -f "$1")
owner=$(readlink -f "$2")
source "$(dirname "$0")/lib.sh"
already_welcomed
start_tavrin

expected_notes=0
for mode in silent lists-images; do
    coproc holder { "$owner" "$mode"; }
    pids+=("$holder_PID")
    read -r said <&"${holder[0]}"
    check "the $mode program holds the clipboard" test "$said" = owned
    "$tavrin" --pin-clipboard &
    pids+=("$!")
    check "the $mode owner: an alert says so" wait_for 10 is count_alerts 1
    answer_alert || echo "the alert did not take the keyboard"
    check "the alert closes" wait_for 5 no_alert
    check "nothing is pinned" is pins_shown "$expected_notes"
    check "the next request is served" timeout 20 "$tavrin" --new-note
    expected_notes=$((expected_notes + 1))
    check "its note opens" wait_for 10 is notes "$expected_notes"
    kill "$holder_PID"
    wait "$holder_PID" 2>/dev/null || true
done

finish
