#!/usr/bin/env bash
# Builds the Debian package of Tavrin in build-package and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build package
dir=build-package
cmake -S . -B $dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_SANITIZE=OFF \
    -DTAVRIN_TESTS=OFF -DTAVRIN_BENCH=OFF -DTAVRIN_FUZZ=OFF "$@" >/dev/null
cmake --build $dir
(cd $dir && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/tavrin_*.deb
