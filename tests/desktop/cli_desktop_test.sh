#!/usr/bin/env bash
# Drives the real application through its command line on the desktop that
# scripts/with-desktop.sh provides: a request starts Tavrin when none runs and otherwise reaches
# the running one, files and clipboard images are pinned, the socket is private and garbage on
# it is shrugged off, and a lock file that cannot be opened keeps Tavrin from starting.
set -euo pipefail
tavrin=$(readlink -f "$1")
source "$(dirname "$0")/lib.sh"
mkdir -p "$root/work"
# Already welcomed, so every note counted below comes from a request.
already_welcomed
socket=$XDG_RUNTIME_DIR/tavrin.socket

# Answers that need no display and no running instance.
help=$(env -u DISPLAY "$tavrin" --help; echo "exit $?")
check "--help works without a display" grep -q -- "--pin-file FILE" <<<"$help"
check "--help exits 0" grep -q "exit 0" <<<"$help"
version=$(env -u DISPLAY "$tavrin" --version; echo "exit $?")
check "--version prints the bundle's version" grep -Eq '^Tavrin [0-9]+\.[0-9]+' <<<"$version"
check "--version exits 0" grep -q "exit 0" <<<"$version"
bad=$(env -u DISPLAY "$tavrin" --pin-everything 2>&1; echo "exit $?")
check "an unknown option is refused with status 2" grep -q "exit 2" <<<"$bad"
check "an unknown option is named" grep -q "unknown option '--pin-everything'" <<<"$bad"
check "no instance was started by those" test ! -e "$socket"

# A lock file that cannot be opened: Tavrin does not start unguarded, says why and exits 1.
blocked=$root/run-blocked
mkdir -m 700 "$blocked" && mkdir "$blocked/tavrin.lock"
refused=$(XDG_RUNTIME_DIR=$blocked timeout 20 "$tavrin" 2>&1; echo "exit $?")
check "an unusable lock file is refused with status 1" grep -q "exit 1" <<<"$refused"
check "the refusal names the lock file and the reason" \
    grep -q "cannot open the lock file $blocked/tavrin.lock: Is a directory" <<<"$refused"
refused=$(XDG_RUNTIME_DIR=$blocked timeout 20 "$tavrin" --new-note 2>&1; echo "exit $?")
check "a request is refused the same way" grep -q "exit 1" <<<"$refused"
check "nothing was started there" test ! -e "$blocked/tavrin.socket"

# A request with nothing running starts Tavrin, which carries it out itself.
launch --new-note
check "the first request starts Tavrin and opens a note" wait_for 20 is notes 1
check "the note reaches the index" wait_for 5 is "records note" 1
check "the socket appears" wait_for 10 test -S "$socket"
mode=$(stat -c %a "$socket")
check "only the user can reach the socket (mode $mode)" test $((8#$mode & 8#077)) -eq 0
check "the runtime folder is private" test "$(stat -c %a "$XDG_RUNTIME_DIR")" = 700

# Requests against the running instance return at once.
check "a second --new-note returns 0" timeout 20 "$tavrin" --new-note
check "the running instance opens a second note" wait_for 10 is notes 2
check "plain tavrin still ends at once" bash -c "timeout 10 '$tavrin' 2>&1 | grep -q 'already running'"

convert -size 120x80 xc:tomato "$root/work/a.png"
check "--pin-file with a relative path returns 0" bash -c "cd '$root/work' && timeout 20 '$tavrin' --pin-file a.png"
check "the file becomes an image pin" wait_for 10 is image_pins 1
check "the index gets an image record" wait_for 10 is "records image" 1
check "the picture is stored as PNG" wait_for 10 bash -c "[[ \$(ls '$store' | grep -c '\\.png\$') -eq 1 ]]"
missing=$(cd "$root/work" && timeout 20 "$tavrin" --pin-file nothere.png 2>&1; echo "exit $?")
check "a missing file is reported with status 1" grep -q "no such file: $root/work/nothere.png" <<<"$missing"
check "the missing file's status" grep -q "exit 1" <<<"$missing"

# Files that cannot be pinned: each is named with its reason, none opens a pin, the status is 1.
convert -size 120x80 xc: +noise Random "$root/work/noise.png"
head -c 3000 "$root/work/noise.png" >"$root/work/truncated.png"
: >"$root/work/empty.png"
echo "just some text" >"$root/work/text.png"
head -c 33 "$root/work/a.png" >"$root/work/header-only.png"
python3 - "$root/work/laughs.svg" <<'PY'
import sys
entities = '<!ENTITY l0 "lol">' + "".join(f'<!ENTITY l{i} "{("&l%d;" % (i - 1)) * 10}">' for i in range(1, 10))
open(sys.argv[1], "w").write(f'<?xml version="1.0"?><!DOCTYPE svg [{entities}]>'
                             '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'
                             '<text>&l9;</text></svg>')
PY
declare -A unreadable=(
    [truncated.png]="the picture's pixels are damaged or incomplete"
    [empty.png]="the file is empty"
    [text.png]="not a picture Tavrin can read"
    [header-only.png]="not a picture Tavrin can read"
    [laughs.svg]="the picture's pixels are damaged or incomplete"
)
for file in "${!unreadable[@]}"; do
    said=$(cd "$root/work" && timeout 20 "$tavrin" --pin-file "$file" 2>&1; echo "exit $?")
    echo "$said" | head -3
    check "--pin-file $file says why" grep -qF "cannot pin $root/work/$file: ${unreadable[$file]}" <<<"$said"
    check "--pin-file $file exits with 1" grep -q "exit 1" <<<"$said"
done
check "none of them opened a pin" is image_pins 1

convert -size 64x48 xc:seagreen "$root/clip.png"
check "the clipboard holds the image" copy_to_clipboard image/png "$root/clip.png"
check "--pin-clipboard returns 0" timeout 20 "$tavrin" --pin-clipboard
check "the clipboard image becomes a pin" wait_for 10 is image_pins 2
check "the index gets a second image record" wait_for 10 is "records image" 2

# Garbage on the socket: each connection is dropped, the application goes on serving.
check "garbage on the socket is answered with nothing" python3 - "$socket" <<'PY'
import socket, struct, sys

def connect():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    return s

idle = connect()  # says nothing and stays open while the others come
for data in (b"new-note\n", struct.pack(">I", 0), struct.pack(">I", 0xFFFFFFFF),
             struct.pack(">I", 9) + b"not json!",
             struct.pack(">I", 30) + b'{"protocol":1,"action":"quit"}',
             struct.pack(">I", 2**20 + 1) + b"x" * 65536):
    s = connect()
    try:
        s.sendall(data)
        s.settimeout(10)
        if s.recv(1):
            sys.exit("the server answered garbage")
    except (BrokenPipeError, ConnectionResetError):
        pass
    s.close()
PY
check "Tavrin still runs after the garbage" kill -0 "$pid"
check "and still serves a request" timeout 20 "$tavrin" --new-note
check "which opens a third note" wait_for 10 is notes 3

# Two requests at once with nothing running: one process becomes Tavrin and both are served.
# A crash leaves its socket behind (SIGTERM quits cleanly and takes it away).
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
check "the crashed instance left its socket behind" test -S "$socket"
"$tavrin" --new-note &
first=$!
"$tavrin" --new-note &
second=$!
pids+=("$first" "$second")
one_ended() { ! kill -0 "$first" 2>/dev/null || ! kill -0 "$second" 2>/dev/null; }
check "one of two simultaneous requests returns" wait_for 20 one_ended
if kill -0 "$first" 2>/dev/null; then ended=$second running=$first; else ended=$first running=$second; fi
status=0
wait "$ended" || status=$?
check "it returns 0" test "$status" -eq 0
check "the other one runs Tavrin" kill -0 "$running"
check "both notes open beside the restored ones" wait_for 20 is notes 5
check "the index holds every note" wait_for 10 is "records note" 5

finish
