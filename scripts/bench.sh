#!/usr/bin/env bash
# Builds an optimised tree and runs the benchmarks; arguments go to the pin index benchmark
# (for example --benchmark_repetitions=5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test bench
dir=build-bench
[[ -f $dir/build.ninja ]] ||
    cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TESTS=OFF -DTAVRIN_BENCH=ON \
        >/dev/null
cmake --build $dir --target tavrin_bench pin_app_bench ocr_bench tavrin
$dir/bench/tavrin_bench "$@"
bench/ocr_bench.sh $dir/bench/ocr_bench
# Pinning and launching need real windows: a private X11 desktop.
QT_QPA_PLATFORM=xcb scripts/with-desktop.sh $dir/bench/pin_app_bench
# What a screen-area pick leaves resident, on a 4K screen.
TAVRIN_TEST_SCREEN=3840x2160 QT_QPA_PLATFORM=xcb scripts/with-desktop.sh \
    $dir/bench/pin_app_bench --area
# Pin Screen Area's cover beside one screen grab, on a full HD and a 4K screen.
for size in 1920x1080 3840x2160; do
    TAVRIN_TEST_SCREEN=$size scripts/with-desktop.sh bench/pin_area_trials.sh $dir/tavrin
done
