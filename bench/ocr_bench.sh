#!/usr/bin/env bash
# The time to text of a pin's "Copy Text" for a 1080p screenshot of text, beside the tesseract
# command on the same file in the same languages, each the best of three runs in this one run:
#   bench/ocr_bench.sh build-bench/bench/ocr_bench
set -euo pipefail
bench=$(readlink -f "${1:-build-bench/bench/ocr_bench}")
command -v tesseract >/dev/null || { echo "ocr_bench.sh: the tesseract command is needed (scripts/deps.sh test)" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# A page of dark text on white at a screen's size, as a screenshot of a document or a terminal.
args=()
for ((line = 0; line < 34; line++)); do
    args+=(-annotate "+40+$((40 + line * 30))"
           "Line $line: pinned screenshots keep their words; copy the text from the picture ($((line * 37)) items).")
done
convert -size 1920x1080 xc:white -font DejaVu-Sans -pointsize 20 -fill black "${args[@]}" "$root/page.png"

best() { sort -n | head -1; }
ms_now() { date +%s%3N; }
ours=$(for run in 1 2 3; do "$bench" "$root/page.png" | cut -d' ' -f1; done | best)
chars=$("$bench" "$root/page.png" | cut -d' ' -f2)
theirs=$(for run in 1 2 3; do
    start=$(ms_now)
    tesseract "$root/page.png" "$root/out" -l vie+eng >/dev/null 2>&1
    echo $(($(ms_now) - start))
done | best)
echo "Copy Text, 1920x1080 page of 34 lines: ${ours} ms to ${chars} characters"
echo "tesseract command, same file, vie+eng: ${theirs} ms"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio Copy Text / command: %.2f\n", a / b }'
