#!/usr/bin/env bash
# Thousands of picture files asked for at once: Tavrin asks first, pins the first hundred a few
# at a time while it keeps answering requests, and says what it left out.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
already_welcomed
mkdir -p "$root/pictures"
convert -size 40x30 xc:tomato "$root/pictures/0.png"
python3 -c 'import shutil, sys
for i in range(1, 5000): shutil.copyfile(sys.argv[1] + "/0.png", f"{sys.argv[1]}/{i}.png")' "$root/pictures"

start_tavrin
check "the request with 5000 files is taken" timeout 20 "$tavrin" --pin-file "$root"/pictures/*.png
check "Tavrin asks first" wait_for 20 is count_alerts 1
check "nothing is pinned before the answer" is image_pins 0
check "the answer is taken from the keyboard" answer_alert
check "a request is answered while the pictures come" timeout 20 "$tavrin" --new-note
check "and carried out" wait_for 20 is notes 1
check "the first hundred pictures are pinned" wait_for 120 is image_pins 100
check "Tavrin says what it left out" wait_for 20 is count_alerts 1
check "the report is answered" answer_alert
check "the index holds the hundred pictures" wait_for 20 is "records image" 100
echo "resident memory of Tavrin: $(ps -o rss= -p "$pid") kB"
finish
