#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it the way Debian and software
# centres will: lintian finds no error or warning, the AppStream metadata validates and names
# the shipped menu entry and program, and the files a Debian package owes are there.
#   package_test.sh SOURCE_DIR BUILD_DIR [CMAKE_OPTION...]
set -uo pipefail
source_dir=$(realpath "$1")
build_dir=$2
shift 2

missing=()
for tool in lintian appstreamcli help2man dpkg-deb dpkg-buildflags; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "package test skipped: ${missing[*]} not installed; scripts/deps.sh build package installs them"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passed=$((passed + 1))
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}
finish() {
    echo "$passed passed, $failures failed"
    [[ $failures -eq 0 ]]
}

if ! deb=$("$source_dir/scripts/package.sh" -B "$build_dir" "$@" 2>"$work/package.log"); then
    tail -n 40 "$work/package.log"
    check "scripts/package.sh builds the package" false
    finish
    exit
fi
check "scripts/package.sh names one package" test -f "$deb"
echo "--- $(tail -n 1 "$work/package.log")"

# Every tag lintian shows, informational ones too, so a new one is seen; only errors and warnings
# fail the package.
lintian --display-info "$deb" >"$work/lintian.txt" 2>&1
lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.txt"
check "lintian finds no error or warning" \
    test $lintian_status -eq 0 -a "$(grep -c '^[EW]: ' "$work/lintian.txt")" -eq 0
lintian --fail-on error,warning "$deb" >/dev/null 2>&1
check "lintian's own verdict agrees" test $? -eq 0

tree=$work/tree
dpkg-deb -x "$deb" "$tree"
version=$(dpkg-deb -f "$deb" Version)
metainfo=$(echo "$tree"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" | tee "$work/appstream.txt"
check "appstreamcli validates the metadata" test "${PIPESTATUS[0]}" -eq 0
# The tree check also finds the menu entry the metadata launches.
validate_tree() { appstreamcli validate-tree --no-net "$tree" >"$work/tree.txt" || { cat "$work/tree.txt"; false; }; }
check "appstreamcli validates the installed tree" validate_tree

app_id=$(basename "$metainfo" .metainfo.xml)
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
binary=$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")
check "the metadata launches the shipped menu entry" \
    test "$launchable" = "$app_id.desktop" -a -f "$tree/usr/share/applications/$launchable"
check "the metadata provides the shipped program" test -n "$binary" -a -x "$tree/usr/bin/$binary"
check "the metadata speaks Vietnamese too" grep -q '<summary xml:lang="vi">' "$metainfo"
# Each screenshot the metadata names is kept in the repository, at the same path, and is the size
# the metadata gives.
screenshot_kept() { # url width height
    local file=$source_dir/${1#https://raw.githubusercontent.com/tavrin/tavrin/main/}
    [[ $1 == https://raw.githubusercontent.com/tavrin/tavrin/main/* && -f $file ]] &&
        [[ $(identify -format '%wx%h' "$file") == "$2x$3" ]]
}
shots=0
while read -r width height url; do
    check "the screenshot $url is in the repository" screenshot_kept "$url" "$width" "$height"
    shots=$((shots + 1))
done < <(sed -n 's:.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*:\1 \2 \3:p' "$metainfo")
check "the metadata shows screenshots" test "$shots" -ge 1
check "the metadata names the project's home page" grep -q '<url type="homepage">https://' "$metainfo"

for file in usr/share/doc/tavrin/copyright usr/share/doc/tavrin/changelog.Debian.gz \
    usr/share/man/man1/tavrin.1.gz; do
    check "the package holds $file" test -s "$tree/$file"
done
check "the maker's tool stays out of the package" test ! -e "$tree/usr/bin/tavrin-feed"
changelog_head=$(zcat "$tree/usr/share/doc/tavrin/changelog.Debian.gz" | head -n 1)
check "the changelog describes this version" grep -qF "tavrin ($version)" <<<"$changelog_head"

# The page comes from the program's own --help and --version, so a build that could not run it
# shows here.
page=$(zcat "$tree/usr/share/man/man1/tavrin.1.gz")
check "the man page names the program" grep -q '^tavrin \\- ' <<<"$page"
check "the man page carries the version" grep -q "^\.TH TAVRIN \"1\" .* \"Tavrin ${version%-*}\"" <<<"$page"
check "the man page lists the options" grep -q 'pin\\-clipboard' <<<"$page"
check "man reads the page without a warning" \
    test -z "$(man --warnings -E UTF-8 -l -Tutf8 -Z "$tree/usr/share/man/man1/tavrin.1.gz" 2>&1 >/dev/null)"

# The licence in the copyright file is LICENSE's, in the copyright format's indented form.
sed -n '/^License: Expat$/,$ { /^License:/d; s/^ //; s/^\.$//; p }' \
    "$tree/usr/share/doc/tavrin/copyright" >"$work/license.txt"
check "the copyright file holds LICENSE's text" \
    diff <(sed '1,4d' "$source_dir/LICENSE") "$work/license.txt"
check "the copyright file names its holder" \
    grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")" \
    "$tree/usr/share/doc/tavrin/copyright"

cmake --install "$build_dir" --component maker --prefix "$work/maker" >/dev/null
maker_page=$(zcat "$work/maker/share/man/man1/tavrin-feed.1.gz")
check "the maker's install holds tavrin-feed(1)" grep -q '^tavrin\\-feed \\- ' <<<"$maker_page"

echo "--- lintian: $(grep -c '^E: ' "$work/lintian.txt") errors, $(grep -c '^W: ' "$work/lintian.txt") warnings"
echo "--- appstreamcli: $(grep -v '^$' "$work/appstream.txt" | tail -n 1)"
finish
