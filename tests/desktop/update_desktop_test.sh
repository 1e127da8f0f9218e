#!/usr/bin/env bash
# The update offer end to end: Tavrin built against a local signed feed offers the newer build in
# its tray menu after launch and opens the download page in the default browser; the same feed
# changed by one byte is refused, and a requested check then only reports.
set -euo pipefail
tavrin=$(readlink -f "$1")
feed_tool=$(readlink -f "$2")
bundle=$(readlink -f "$3")
source "$(dirname "$0")/lib.sh"
already_welcomed

# The default browser records what it is asked to open.
mkdir -p "$root/bin" "$root/www"
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$root" >"$root/bin/xdg-open"
chmod +x "$root/bin/xdg-open"
export PATH=$root/bin:$PATH BROWSER=$root/bin/xdg-open

coproc SERVER { exec python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$root/www" 2>"$root/server.log"; }
pids+=("$SERVER_PID")
read -r -t 10 serving <&"${SERVER[0]}" || serving=""
port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' <<<"$serving")
check "the feed server runs" test -n "$port"

public_key=$("$feed_tool" keygen "$root/secret.key" | tail -1)
printf '{"apps":[{"id":"tavrin","versions":[{"version":"9.9","build":999,"notes":["Faster pins"]}]}]}' \
    >"$root/www/feed.json"
"$feed_tool" sign "$root/secret.key" "$root/www/feed.json" >/dev/null
check "the feed is signed" "$feed_tool" verify "$public_key" "$root/www/feed.json" >/dev/null

cp -r "$bundle" "$root/bundle"
sed -i "s|</dict>|\t<key>TavUpdateFeedURL</key>\n\t<string>http://127.0.0.1:$port/feed.json</string>\n\t<key>TavUpdatePublicKey</key>\n\t<string>$public_key</string>\n</dict>|" \
    "$root/bundle/Info.plist"
export TAVRIN_BUNDLE_DIR=$root/bundle

feed_requests() { grep -c 'GET /feed.json.sig ' "$root/server.log" || true; }
checked() { [[ $(feed_requests) -ge $1 ]]; }
menu_height() { xwininfo -id "$(menu_window | head -1)" | awk '/Height:/ {print $2}'; }
# Opens the menu and closes it again: whether it is taller than the given height.
menu_taller_than() {
    local height
    open_menu || return 1
    height=$(menu_height)
    close_menu
    [[ -n $1 && $height -gt $1 ]]
}

# First the feed changed by one byte after signing, which gives the menu without an offer to
# compare with.
cp "$root/www/feed.json" "$root/signed-feed.json"
sed -i 's/9\.9/9.8/' "$root/www/feed.json"
check "Tavrin starts" start_tavrin
check "it checks the changed feed" wait_for 10 checked 1
check "the tray menu opens with a click" open_menu
plain_height=$(menu_height || true)
close_menu || echo "the tray menu does not close"
choose update/no-pins
check "without an offer that item checks and reports in an alert" wait_for 10 is count_alerts 1
answer_alert || echo "the alert did not take the keyboard"
check "the alert closes" wait_for 5 no_alert
check "no download page was opened" test ! -e "$root/opened"
check "Tavrin keeps running" kill -0 "$pid"
stop_tavrin

# The feed as signed: Tavrin finds the newer build at launch and offers it in the same place.
cp "$root/signed-feed.json" "$root/www/feed.json"
asked=$(feed_requests)
check "Tavrin starts again" start_tavrin
check "it checks the feed at launch" wait_for 10 checked $((asked + 1))
wait_for 10 menu_taller_than "$plain_height" || echo "the menu gained no offer"
choose update/no-pins
check "the offer opens the download page" wait_for 5 test -s "$root/opened"
check "with the installed version named" \
    grep -qx "http://127.0.0.1:$port/apps/tavrin/?installed=tavrin:[0-9.]*" "$root/opened"

finish
