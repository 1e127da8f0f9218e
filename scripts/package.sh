#!/usr/bin/env bash
# Builds the Debian package of Tavrin and prints its path on standard output; the build's output
# and lintian's verdict, when lintian is installed, go to standard error.
#   scripts/package.sh [-B BUILD_DIR] [CMAKE_OPTION...]     (BUILD_DIR defaults to build-package;
#   TAVRIN_JOBS sets the parallel compile jobs, one per core by default)
set -euo pipefail
dir=build-package
if [[ ${1-} == -B ]]; then
    dir=$(realpath -m "${2:?"-B needs a build directory"}")
    shift 2
fi
cd "$(dirname "$0")/.."
dir=$(realpath -m "$dir")
scripts/deps.sh build package

# Debian's own compiler and linker flags, hardening included (fortified functions, stack
# protector, read-only relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_SANITIZE=OFF \
    -DTAVRIN_TESTS=OFF -DTAVRIN_BENCH=OFF -DTAVRIN_FUZZ=OFF -DTAVRIN_MAN=ON \
    "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "$@" >/dev/null
cmake --build "$dir" --parallel "${TAVRIN_JOBS:-$(nproc)}" >&2
rm -f "$dir"/tavrin_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/tavrin_*.deb)

if command -v lintian >/dev/null; then
    report=$(lintian --display-info "$deb" 2>&1 | grep -v '^running with root privileges' || true)
    [[ -z $report ]] || echo "$report" >&2
    errors=$(grep -c '^E: ' <<<"$report" || true)
    warnings=$(grep -c '^W: ' <<<"$report" || true)
    echo "lintian: $errors errors, $warnings warnings" >&2
fi
echo "$deb"
