# Shared by the desktop test scripts: a private home for Tavrin, checks that count, waiting, and
# finding windows by their title.
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: desktop tests run inside scripts/with-desktop.sh"; exit 77; }

root=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    # Only these: a tray a test started for the rest of the desktop's life keeps running.
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$root"
}
trap cleanup EXIT
export XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run HOME=$root/home
mkdir -p "$XDG_DATA_HOME/Tavrin" "$XDG_CONFIG_HOME/Tavrin" "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# Tavrin speaks English here, so window titles are compared in one language.
export LANGUAGE=en
store=$XDG_DATA_HOME/Tavrin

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
wait_for() { # seconds, command
    local tries=$(($1 * 10)); shift
    for ((i = 0; i < tries; i++)); do "$@" && return 0; sleep 0.1; done
    return 1
}
finish() {
    echo "$passed passed, $failures failed"
    [[ $failures -eq 0 ]]
}

# Visible windows of Tavrin whose title is exactly one of the given ones. Titles are compared
# outside xdotool, whose patterns do not match every UTF-8 title.
windows_titled() {
    local w title
    for w in $(xdotool search --onlyvisible --classname '^tavrin$' 2>/dev/null); do
        title=$(xprop -id "$w" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
        for wanted in "$@"; do [[ $title == "$wanted" ]] && echo "$w"; done
    done
    return 0
}
count_titled() { windows_titled "$@" | wc -l; }
records() { grep -o "\"kind\":\"$1\"" "$store/pins.json" 2>/dev/null | wc -l; }
