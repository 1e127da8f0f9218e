#!/usr/bin/env bash
# `tavrin --new-note` from cold with 30 stored notes, typing the moment the new note shows: every
# key reaches the new note, none is lost to the window that had the focus and none lands in a
# stored note. Runs several starts (TAVRIN_COLD_NOTE_RUNS, 10 by default) and counts the losses.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed
runs=${TAVRIN_COLD_NOTE_RUNS:-10}
typed="abcdefghijklmnop"

store_thirty_notes() {
    python3 - "$store/pins.json" "$screen_width" "$screen_height" <<'PY'
import json, sys, uuid
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
notes = [{"id": str(uuid.uuid4()).upper(), "kind": "note",
          "frame": [[40 + (i % 6) * (width - 300) // 6, 40 + (i // 6) * (height - 240) // 5],
                    [220, 120]], "alpha": 1, "text": f"stored {i}"} for i in range(30)]
json.dump(notes, open(path, "w"))
PY
}
# The text of the note that was not stored before, and how many stored ones changed.
new_text() {
    python3 - "$store/pins.json" <<'PY' 2>/dev/null
import json, sys
records = json.load(open(sys.argv[1]))
new = [r.get("text", "") for r in records if not r.get("text", "").startswith("stored ")]
print(new[0] if len(new) == 1 else "")
PY
}
stored_changed() {
    python3 - "$store/pins.json" <<'PY' 2>/dev/null
import json, sys
records = json.load(open(sys.argv[1]))
stored = {r["text"] for r in records if r.get("text", "").startswith("stored ")}
print(30 - len(stored & {f"stored {i}" for i in range(30)}))
PY
}
a_note_shows() { (($(notes) >= 1)); }
has_new_text() { [[ $(new_text) == "$1" ]]; }

losses=0
lossy_runs=0
stray=0
for ((run = 1; run <= runs; run++)); do
    rm -rf "${store:?}"/* && store_thirty_notes
    launch --new-note
    # Typing starts the moment the first note stands on the screen.
    wait_for 20 a_note_shows
    xdotool type --delay 10 "$typed"
    wait_for 20 is notes 31 || echo "run $run: not every note opened"
    wait_for 5 has_new_text "$typed" || true
    got=$(new_text)
    lost=$((${#typed} - ${#got}))
    changed=$(stored_changed)
    echo "run $run: the new note holds '$got' ($lost lost), $changed stored notes changed"
    ((lost == 0)) || lossy_runs=$((lossy_runs + 1))
    losses=$((losses + lost))
    stray=$((stray + changed))
    stop_tavrin
done
echo "$runs runs: $losses characters lost in $lossy_runs runs, $stray stored notes changed"
check "no key typed at the new note is lost" test "$losses" -eq 0
check "no key lands in a stored note" test "$stray" -eq 0
finish
