# Shared by the desktop test scripts: a private home for Tavrin, checks that count, waiting for
# conditions, starting Tavrin, finding its windows (pins by title, the tray icon, the tray menu,
# alerts) and where they stand, reading the index, the clipboard and the pointer, showing a
# picture to take and comparing pictures with the screen, choosing tray menu items by name, and
# taking the desktop's tray away for a while.
# The scripts wait for what they need to see, never for a fixed time; the few pauses that nothing
# on screen or disk can mark are named here and say why.
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: desktop tests run inside scripts/with-desktop.sh"; exit 77; }

root=$(mktemp -d)
pids=()
tray_taken=false
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    # The tests after this one need a tray as much as this one did.
    if $tray_taken; then
        put_tray_back
        wait_for 5 tray_running || echo "the desktop's tray did not come back"
    fi
    rm -rf "$root"
}
trap cleanup EXIT
# For a test that mounts a small file system on the data folder: Tavrin and the other programs
# started end first, then the mount goes, then the rest (trap unmount_store EXIT).
unmount_store() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    pids=()
    umount "$store" 2>/dev/null || umount -l "$store"
    cleanup
}
export XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run HOME=$root/home
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin" "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# Tavrin speaks English here, so window titles are compared in one language.
export LANGUAGE=en
store=$XDG_DATA_HOME/Tavrin
# Tavrin starts as it does after its first run, without the welcome note.
already_welcomed() { printf '[General]\nwelcomed=true\n' >"$XDG_CONFIG_HOME/Tavrin/Tavrin.conf"; }
read -r screen_width screen_height < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

failures=0
passed=0
check() { # description, then a command that must succeed
    local what=$1; shift
    if "$@"; then
        echo "ok: $what"; passed=$((passed + 1))
    else
        echo "FAILED: $what"; failures=$((failures + 1))
    fi
}
# Polls a command until it succeeds; the seconds only bound a wait that should end much sooner.
wait_for() { # seconds, command
    local tries=$(($1 * 10)) i; shift
    for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.1; done
    return 1
}
# Samples a command every few milliseconds until it succeeds or the seconds are up: for watching a
# file while it is written, where each version on disk counts.
sample_until() { # seconds, command
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.005
    done
}
# Runs a command every tenth of a second for that many seconds, whatever it answers: for seeing
# everything shown during a span that a timer of Tavrin fixes and nothing on screen marks.
watch_during() { # seconds, command
    local tries=$(($1 * 10)) i; shift
    for ((i = 0; i < tries; i++)); do "$@" || true; sleep 0.1; done
}
# Tavrin takes no move of a pin for the user's during a second after it placed the pin, and stores
# a user's change of a frame 400 ms after its last step. Nothing on screen or disk marks when
# these are over, so a test that needs them over waits them out, with room for a slow run.
outlast_settling() { sleep 1.5; }
finish() {
    echo "$passed passed, $failures failed"
    [[ $failures -eq 0 ]]
}
is() { [[ $($1) -eq $2 ]]; } # a counting command, then the count it must give

# Starts the Tavrin under test ($tavrin) in the background; $pid is its process.
launch() {
    "$tavrin" "$@" &
    pid=$!
    pids+=("$pid")
}
# Starts it (with the given arguments) and waits for its icon in the tray.
start_tavrin() {
    launch "$@"
    wait_for 10 has_icon
}
stop_tavrin() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
ended() { ! kill -0 "$1" 2>/dev/null; }

title_of() {
    xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
tavrin_windows() { xdotool search --onlyvisible --classname '^tavrin$' 2>/dev/null; } # the visible ones
# Visible windows of Tavrin whose title is exactly one of the given ones. Titles are compared
# outside xdotool, whose patterns do not match every UTF-8 title.
windows_titled() {
    local w title wanted
    for w in $(tavrin_windows); do
        title=$(title_of "$w")
        for wanted in "$@"; do [[ $title == "$wanted" ]] && echo "$w"; done
    done
    return 0
}
count_titled() { windows_titled "$@" | wc -l; }
notes() { count_titled Note; }
image_pins() { count_titled 'Pinned Image'; }
pins_shown() { count_titled Note 'Pinned Image'; }
has_type() { xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$2\b"; }
# Tavrin's visible windows of one _NET_WM_WINDOW_TYPE (a notification is a TOOLTIP).
windows_of_type() {
    local w
    for w in $(tavrin_windows); do
        has_type "$w" "$1" && echo "$w"
    done
    return 0
}
count_of_type() { windows_of_type "$1" | wc -l; }
# A window's place and size on the screen: x y width height, its frame left out. Without a window
# xwininfo would wait for a click on one.
geometry_of() {
    [[ -n $1 ]] || return 1
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# The index: how many records of a kind it holds, a record's stored frame ([[x,y],[width,height]],
# y up from the bottom of the primary screen), and the first record's text (nothing while the
# index is missing or not whole JSON).
records() { grep -o "\"kind\":\"$1\"" "$store/pins.json" 2>/dev/null | wc -l; }
stored_frame() { # id
    grep -o "\"id\":\"$1\",\"kind\":\"[a-z]*\",\"frame\":\[\[[-0-9.]*,[-0-9.]*\],\[[0-9.]*,[0-9.]*\]\]" \
        "$store/pins.json" 2>/dev/null | sed 's/.*"frame"://'
}
stored_text() {
    python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[0]["text"], end="")' \
        "$store/pins.json" 2>/dev/null
}

# Pictures: the store's newest, and whether one holds exactly the pixels of a crop of a screenshot.
newest_png() { ls -t "$store"/*.png | head -1; }
same_pixels() { # png, screenshot, geometry WxH+X+Y
    convert "$2" -crop "$3" +repage "$root/crop.png"
    [[ $(compare -metric AE "$1" "$root/crop.png" null: 2>&1 || true) == 0 ]]
}
# A window showing a picture with many different pixels ($root/picture.png, made from the seed)
# at a place on the screen, to be taken; returns once it is drawn there.
show_picture() { # width height x y seed
    convert -size "$1x$2" plasma:fractal -seed "$5" -depth 8 "$root/picture.png"
    display -geometry "+$3+$4" "$root/picture.png" &
    pids+=("$!")
    wait_for 10 picture_drawn "$1x$2" || echo "the picture is not on the screen"
}
picture_window() { xdotool search --onlyvisible --name picture.png 2>/dev/null | head -1; }
picture_drawn() { # size WxH
    local window x y rest
    window=$(picture_window)
    [[ -n $window ]] || return 1
    read -r x y rest <<<"$(geometry_of "$window")"
    import -window root "$root/screen.png" &&
        same_pixels "$root/picture.png" "$root/screen.png" "$1+$x+$y"
}

# Puts a file on the clipboard as the given type and waits until the clipboard gives it back.
# xclip holds it in the foreground (-quiet), so it ends with the test and holds none of its
# output open.
copy_to_clipboard() { # type, file
    xclip -quiet -selection clipboard -t "$1" -i "$2" >/dev/null 2>&1 &
    pids+=("$!")
    wait_for 5 clipboard_holds "$1" "$2"
}
clipboard_holds() { xclip -o -selection clipboard -t "$1" 2>/dev/null | cmp -s - "$2"; }

# The pointer, in screen pixels: where it is, and moving it there and waiting until it is.
pointer_at() { [[ $(xdotool getmouselocation 2>/dev/null) == "x:$1 y:$2 "* ]]; }
move_pointer() { xdotool mousemove "$1" "$2" && wait_for 5 pointer_at "$1" "$2"; }

# Tavrin's icon: its window inside the tray's. The tray menu, the icon's tooltip and alerts are
# titled "Tavrin" as well, so the title alone does not find it.
tray_icon() {
    local icon
    icon=$(xwininfo -root -tree 2>/dev/null | awk '
        { indent = match($0, /[^ ]/) }
        tray && indent <= tray { tray = 0 }
        !tray && /\("[^"]*" "[Tt]rayer"\)/ { tray = indent; next }
        tray && /\("tavrin" "Tavrin"\)/ { print $1; exit }')
    [[ -n $icon ]] && xwininfo -id "$icon" 2>/dev/null | grep -q IsViewable && echo "$icon"
    return 0
}
has_icon() { [[ -n $(tray_icon) ]]; }
# The open tray menu: the window manager leaves pop-ups on the root window, where it puts no
# pin, note or alert; the icon's tooltip is the only other one there.
menu_window() {
    local top w
    top=$(xwininfo -root -children 2>/dev/null | awk '/\("tavrin" "Tavrin"\)/ {print $1}')
    for w in $(tavrin_windows); do
        grep -qx "$(printf '0x%x' "$w")" <<<"$top" && ! has_type "$w" TOOLTIP && echo "$w"
    done
    return 0
}
menu_open() { [[ -n $(menu_window) ]]; }
menu_closed() { [[ -z $(menu_window) ]]; }
alerts() {
    local w
    for w in $(windows_titled Tavrin); do has_type "$w" DIALOG && echo "$w"; done
    return 0
}
count_alerts() { alerts | wc -l; }
no_alert() { [[ -z $(alerts) ]]; }
has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
note_has_focus() { windows_titled Note | grep -qx "$(xdotool getwindowfocus 2>/dev/null)"; }
# Answers the alert in front with its default button once it has the keyboard.
answer_alert() {
    local alert
    alert=$(alerts | head -1)
    [[ -n $alert ]] && wait_for 5 has_focus "$alert" && xdotool key Return
}

# What Tavrin shows, for a failure's report.
describe_windows() {
    local w icon
    icon=$(tray_icon)
    echo "  tray icon: ${icon:-none}; pointer: $(xdotool getmouselocation 2>/dev/null)"
    for w in $(tavrin_windows); do
        echo "  window $w \"$(title_of "$w")\" $(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | sed 's/.*= //')"
    done
}

# The tray menu's items by where the keyboard reaches them: that many Down presses from the top
# (separators and hidden items are skipped), or when negative that many Up presses from the
# bottom. It reads: pin clipboard, pin area, pin file, new note, then while pins are open hide or
# show, focus next pin (while they are shown), close all (and reopen once a pin was closed), then
# launch at login, keyboard shortcuts,
# language, the update offer when there is one, else the update check, about, quit.
declare -A menu_items=(
    [new-note]=4
    [hide-or-show-pins]=5 [launch-at-login/pins-open]=8 [shortcuts/pins-open]=9
    [update/no-pins]=8
    [quit]=-1
)
# Opens the tray menu with a click on the icon and waits until it is there. Qt takes a press
# that comes within its double-click interval (400 ms) of the one before for the second half of a
# double click, and that closes the menu the first half opened: a click waits until the interval
# since the last one is over, which it usually is already.
last_click_ms=0
now_ms() { date +%s%3N; }
double_click_over() { (($(now_ms) - last_click_ms > 500)); }
open_menu() {
    local icon
    icon=$(tray_icon)
    [[ -n $icon ]] || return 1
    wait_for 1 double_click_over
    xdotool mousemove --window "$icon" 10 10 click 1 || return 1
    last_click_ms=$(now_ms)
    wait_for 5 menu_open
}
close_menu() {
    xdotool key Escape
    wait_for 5 menu_closed
}
# Chooses a menu item by its name in menu_items. A menu that does not open or close counts as a
# failure of its own; the script goes on to say what else went wrong.
choose() {
    local at=${menu_items[$1]:?no such menu item: $1} key=Down keys=() i
    if ((at < 0)); then key=Up; at=$((-at)); fi
    for ((i = 0; i < at; i++)); do keys+=("$key"); done
    if ! open_menu; then
        echo "FAILED: the tray menu opens for '$1'"; failures=$((failures + 1))
        describe_windows
        return 0
    fi
    xdotool key "${keys[@]}" Return
    if ! wait_for 5 menu_closed; then
        echo "FAILED: the tray menu closes after '$1'"; failures=$((failures + 1)); close_menu || true
    fi
}

# The desktop's tray, which scripts/with-desktop.sh started and whose id it keeps in
# TAVRIN_TEST_TRAY_PID_FILE. One taken away is put back when the test ends.
tray_running() { xdotool search --classname '^trayer$' >/dev/null 2>&1; }
take_tray_away() {
    tray_taken=true
    kill "$(cat "$TAVRIN_TEST_TRAY_PID_FILE")"
}
put_tray_back() {
    # Looking like the one it replaces and detached from this test, which it outlives;
    # with-desktop.sh stops it by the id written here.
    setsid trayer --edge bottom --align right --widthtype request --height 24 --transparent false \
        >/dev/null 2>&1 </dev/null &
    echo $! >"$TAVRIN_TEST_TRAY_PID_FILE"
    tray_taken=false
}
