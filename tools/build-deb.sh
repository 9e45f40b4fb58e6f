#!/bin/sh
# Builds the Debian package the way it is shipped: a Release build with the hardening
# flags of dpkg-buildflags (cmake/DebianBuildFlags.cmake), packed by cpack, then checked
# by lintian at every level, info included.
#   tools/build-deb.sh [BUILD_DIR]    (default build/deb); the .deb lands in BUILD_DIR/package
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/deb}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORMA_DEBIAN_BUILD_FLAGS=ON \
    -DVORMA_BUILD_TESTS=OFF -DVORMA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target vormaphone vormabook -j "${JOBS:-6}"
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build/package" >"$build/cpack.log" 2>&1 ||
    { cat "$build/cpack.log"; exit 1; }
deb=$(ls "$build"/package/*.deb)
echo "$deb"
lintian --info --display-info --tag-display-limit 0 --fail-on info "$deb"
