#!/usr/bin/env bash
# Installs the Debian packages a task needs when they are missing:
# deps.sh build|run|test|bench|fuzz|package
set -euo pipefail

build=(cmake ninja-build g++ pkg-config zlib1g-dev
       qt6-base-dev qt6-svg-dev libqt6svg6 qcoro-qt6-dev
       libplist-dev libsodium-dev libxxhash-dev nlohmann-json3-dev
       libgtest-dev libgmock-dev libbenchmark-dev
       libxcb1-dev libxcb-shape0-dev libxcb-keysyms1-dev fonts-dejavu-core
       libtesseract-dev tesseract-ocr-eng tesseract-ocr-vie)
# The welcome note and the alerts show emoji, in colour with this font; the text in pictures is
# read in English and Vietnamese.
run=(fonts-noto-color-emoji tesseract-ocr-eng tesseract-ocr-vie)
# The tesseract command reads text off the screen in tests and is the OCR benchmark's reference.
# fluxbox and IceWM: window managers with rules of their own that the desktop tests try pins under.
desktop=(tesseract-ocr imagemagick xvfb xauth openbox fluxbox icewm trayer xdotool xclip x11-utils x11-xserver-utils dbus dbus-x11 openssl python3
         python3-pyatspi at-spi2-core)
# The screen area benchmark times a plain screen grab (xwd) beside Tavrin's cover.
bench=(x11-apps)
fuzz=(clang libclang-rt-14-dev)
# cpack finds the package's library dependencies with dpkg-shlibdeps, and executables with file;
# help2man writes the man pages, lintian and appstreamcli check the result.
package=(dpkg-dev file help2man lintian appstream)

wanted=("${build[@]}")
for task in "$@"; do
    case "$task" in
        build) ;;
        run) wanted+=("${run[@]}") ;;
        test) wanted+=("${run[@]}" "${desktop[@]}") ;;
        bench) wanted+=("${bench[@]}") ;;
        fuzz) wanted+=("${fuzz[@]}") ;;
        package) wanted+=("${package[@]}") ;;
        *) echo "deps.sh: unknown task '$task'" >&2; exit 2 ;;
    esac
done

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
    if command -v sudo >/dev/null; then
        exec sudo "$0" "$@"
    fi
    echo "Tavrin needs these Debian packages; install them as root: ${missing[*]}" >&2
    exit 1
fi
echo "Installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
