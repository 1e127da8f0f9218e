#!/usr/bin/env bash
# Builds an optimised tree and runs the benchmarks; arguments go to the benchmark program
# (for example --benchmark_repetitions=5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
dir=build-bench
[[ -f $dir/build.ninja ]] ||
    cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TESTS=OFF -DTAVRIN_BENCH=ON \
        >/dev/null
cmake --build $dir --target tavrin_bench
exec $dir/bench/tavrin_bench "$@"
