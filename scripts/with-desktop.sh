#!/usr/bin/env bash
# Runs a command inside a private desktop: its own Xvfb display, D-Bus session, openbox and a
# tray, with HOME and the XDG folders in a temporary folder. Everything is stopped afterwards,
# also when the command fails or the script is interrupted.
#
# The tray's process id is in the file TAVRIN_TEST_TRAY_PID_FILE names. A test that takes the
# tray away stops it by that id, and one that puts a tray back writes the new one's id there, so
# the tray that runs at the end is stopped by its id too.
set -euo pipefail

root=$(mktemp -d "${TMPDIR:-/tmp}/tavrin-desktop.XXXXXX")
pids=()
cleanup() {
    local status=$?
    # First the tray that runs now, which may be one a test put back and no child of ours.
    [[ -s "$root/tray.pid" ]] && kill "$(cat "$root/tray.pid")" 2>/dev/null || true
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [[ -n "${DBUS_SESSION_BUS_PID:-}" ]] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
    rm -rf "$root"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE SESSION_MANAGER

# Xvfb picks a free display number and writes it to the descriptor.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 "${TAVRIN_TEST_SCREEN:-1920x1080}x24" -nolisten tcp -noreset >"$root/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do
    read -r -t 0.1 -u "$displayfd" display || true
    [[ -n "$display" ]] && break
done
exec {displayfd}>&-
if [[ -z "$display" ]]; then
    echo "with-desktop: Xvfb did not start" >&2
    cat "$root/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"

# A bus that starts no installed service (a desktop portal would answer in place of the tests'
# own), only those the tests start.
eval "$(dbus-launch --sh-syntax --config-file="$(dirname "$(realpath "$0")")/../tests/dbus-session.conf")"
# openbox unless TAVRIN_TEST_WM names another (fluxbox, icewm, xfwm4), to try Tavrin under it.
case "${TAVRIN_TEST_WM:-openbox}" in
openbox) openbox --sm-disable ;;
fluxbox) fluxbox ;;
# IceWM's task bar has a tray of its own, which would take the icon from the test's tray.
icewm) mkdir -p "$root/icewm" && echo ShowTaskBar=0 >"$root/icewm/preferences" &&
    ICEWM_PRIVCFG=$root/icewm icewm ;;
xfwm4) xfwm4 --compositor=off --sm-client-disable ;;
*) echo "with-desktop: unknown window manager $TAVRIN_TEST_WM" >&2; exit 2 ;;
esac >"$root/wm.log" 2>&1 &
pids+=($!)
trayer --edge bottom --align right --widthtype request --height 24 --transparent false \
    >"$root/trayer.log" 2>&1 &
pids+=($!)
export TAVRIN_TEST_TRAY_PID_FILE=$root/tray.pid
echo $! >"$TAVRIN_TEST_TRAY_PID_FILE"
# Wait until the window manager and the tray own their selections.
for _ in $(seq 50); do
    if xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 &&
       xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' &&
       xdotool search --classname trayer >/dev/null 2>&1; then
        break
    fi
    sleep 0.1
done

"$@"
