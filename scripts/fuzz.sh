#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS on a copy of its seed corpus;
# fails when any target finds a crash, keeping the input under build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz.sh SECONDS}
scripts/deps.sh build fuzz
dir=build-fuzz
[[ -f $dir/build.ninja ]] ||
    CC=clang CXX=clang++ cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVRIN_FUZZ=ON -DTAVRIN_TESTS=OFF -DTAVRIN_BENCH=OFF >/dev/null
cmake --build $dir --target pin_index_fuzz strings_file_fuzz update_feed_fuzz picture_fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$PWD/$dir/artifacts
mkdir -p "$artifacts"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=()
for target in pin_index_fuzz:pins strings_file_fuzz:strings update_feed_fuzz:update_feed \
    picture_fuzz:pictures; do
    name=${target%%:*}
    corpus=$work/${target#*:}
    cp -r "fuzz/corpus/${target#*:}" "$corpus"
    echo "== $name for $seconds s"
    if ! "$dir/fuzz/$name" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" "$corpus"; then
        failed+=("$name")
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "crashes found by: ${failed[*]} (inputs in $artifacts)" >&2
    exit 1
fi
echo "no crashes"
