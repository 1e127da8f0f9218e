#!/usr/bin/env bash
# Kills Tavrin with SIGKILL while a burst of large pictures is being pinned: every image record in
# the index left on disk has its picture file, whole, and the next start shows every one of them.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed

# Pictures large enough that decoding and writing each takes a while, each of its own colours.
pictures=()
for i in 1 2 3 4 5 6 7 8; do
    pictures+=("$root/picture-$i.png")
done
python3 - "${pictures[@]}" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
width, height = 2400, 1800
for n, path in enumerate(sys.argv[1:]):
    base = bytes((i * 7 + n * 40 + i // 97) & 255 for i in range(width * 3 + 256))
    rows = b"".join(b"\0" + base[y % 251:y % 251 + width * 3] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
PY

start_tavrin
check "Tavrin starts" has_icon

image_records_have_files() {
    python3 - "$store" <<'PY'
import json, os, sys
store = sys.argv[1]
try:
    records = json.load(open(os.path.join(store, "pins.json")))
except (OSError, ValueError):
    sys.exit(2)
missing = [r["id"] for r in records if r["kind"] == "image"
           and not os.path.isfile(os.path.join(store, r["id"] + ".png"))]
print(f"{sum(r['kind'] == 'image' for r in records)} image records, {len(missing)} without a file")
sys.exit(1 if missing else 0)
PY
}

# The burst: each command hands over its files at once; the kill comes as soon as the index names
# a first picture, while the others are still on their way.
"$tavrin" --pin-file "${pictures[@]:0:4}"
"$tavrin" --pin-file "${pictures[@]:4:4}"
names_a_picture() { (($(records image) >= 1)); }
check "the index names a first picture during the burst" sample_until 30 names_a_picture
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
check "every image record left by the kill has its picture file" image_records_have_files
stored=$(records image)
echo "pictures in the index after the kill: $stored of ${#pictures[@]}"

launch
check "the next start shows every picture the index names" wait_for 30 is image_pins "$stored"

finish
