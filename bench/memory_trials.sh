#!/usr/bin/env bash
# What Tavrin keeps resident, and its peak, around the pictures that cost the most memory: a large
# SVG pinned from the clipboard, a 16-bit PNG pinned from its file, and 38 large pins closed with
# Close All and reopened. Prints the figures; run it inside a private desktop on an optimised
# build without sanitizers:  scripts/with-desktop.sh bench/memory_trials.sh build-bench/tavrin
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/../tests/desktop/lib.sh"
already_welcomed
# The tray menu from the top: with pins open (none click-through) Close All follows Hide; with
# none open, Reopen follows New Note.
menu_items[close-all]=6
menu_items[reopen/no-pins]=5

mb() { awk -v k="$1" 'BEGIN { printf "%.0f MB", k / 1024 }'; }
status_kb() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$pid/status"; }
report() { echo "$1: resident $(mb "$(status_kb VmRSS)"), peak $(mb "$(status_kb VmHWM)")"; }
reset_peak() { echo 5 >"/proc/$pid/clear_refs"; }
# Resident memory counts as settled once it moved less than 2 MB in a second.
settled() {
    local before after
    before=$(status_kb VmRSS); sleep 1; after=$(status_kb VmRSS)
    ((after - before < 2048 && before - after < 2048))
}
pngs_written() { [[ $(find "$store" -name '*.png' | wc -l) -eq $1 ]] && is "records image" "$1"; }

python3 - "$root" <<'PY'
import os, struct, sys, zlib
root = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(path, width, height, depth, colour, row_of):
    rows = b"".join(b"\0" + row_of(y) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
# 16 bits a channel, RGBA, 40 million pixels.
w, h = 8000, 5000
base = bytes((i * 13 + i // 977) & 255 for i in range(w * 8 + 4096))
png(f"{root}/deep.png", w, h, 16, 6, lambda y: base[(y * 7) % 4096:(y * 7) % 4096 + w * 8])
# 38 photographs' worth of 3000 x 2000 RGB.
w, h = 3000, 2000
for n in range(38):
    base = bytes((i * 7 + n * 29 + i // 311) & 255 for i in range(w * 3 + 1024))
    png(f"{root}/large-{n:02}.png", w, h, 8, 2, lambda y: base[(y * 5) % 1024:(y * 5) % 1024 + w * 3])
# An SVG of about 30 MB: many small shapes.
with open(f"{root}/big.svg", "w") as f:
    f.write('<svg xmlns="http://www.w3.org/2000/svg" width="1600" height="1200">\n')
    n = 0
    while f.tell() < 30_000_000:
        f.write(f'<rect x="{n * 37 % 1600}" y="{n * 53 % 1200}" width="{n % 40 + 1}" height="{n % 30 + 1}" fill="#{n * 2654435761 % 16777216:06x}" opacity="0.5"/>\n')
        n += 1
    f.write("</svg>\n")
PY

start_tavrin
wait_for 30 settled
report "started"

echo "== an SVG of $(($(stat -c %s "$root/big.svg") / 1000000)) MB from the clipboard"
reset_peak
copy_to_clipboard image/svg+xml "$root/big.svg"
"$tavrin" --pin-clipboard
wait_for 120 pngs_written 1 || echo "the SVG's picture was not written"
wait_for 60 settled
report "SVG pinned"
stop_tavrin
rm -f "$store"/*

echo "== a 16-bit PNG of 8000 x 5000 from its file"
start_tavrin
wait_for 30 settled
report "started"
reset_peak
"$tavrin" --pin-file "$root/deep.png"
wait_for 120 pngs_written 1 || echo "the 16-bit picture was not written"
wait_for 60 settled
report "16-bit PNG pinned"
stop_tavrin
rm -f "$store"/*

echo "== 38 pins of 3000 x 2000, Close All, Reopen"
start_tavrin
"$tavrin" --pin-file "$root"/large-*.png
wait_for 300 pngs_written 38 || echo "not all 38 pictures were written"
wait_for 60 settled
report "38 pinned"
reset_peak
choose close-all
wait_for 10 answer_alert
wait_for 60 test "$(cat "$store/pins.json")" = "[]"
wait_for 60 settled
report "after Close All"
reset_peak
choose reopen/no-pins
wait_for 120 test "$(image_pins)" -gt 0
wait_for 300 settled
echo "reopened: $(image_pins) pins, $(records image) in the index"
report "after Reopen"
