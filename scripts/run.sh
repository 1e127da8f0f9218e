#!/usr/bin/env bash
# Builds Tavrin and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build run
[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tavrin
exec build/tavrin "$@"
