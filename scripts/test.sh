#!/usr/bin/env bash
# Builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and runs them all:
# unit tests headless, desktop tests inside a private Xvfb desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test package
dir=build-test
[[ -f $dir/build.ninja ]] ||
    cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON >/dev/null
cmake --build $dir
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A hung test fails on its own instead of holding up the whole run.
scripts/with-desktop.sh ctest --test-dir $dir --output-on-failure --timeout 300 "$@"
