#!/usr/bin/env bash
# build-package.sh [BUILD_DIR]: makes the Debian package lumitone_VERSION_amd64.deb in
# BUILD_DIR (default build/package): a Release build with Debian's build flags
# (dpkg-buildflags, every hardening feature on, no debugging information since the package
# is stripped), then CPack's Debian generator. LUMITONE_PACKAGE_JOBS sets the build's job
# count (default: nproc). Prints the package's path last.
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$source/build/package}
jobs=${LUMITONE_PACKAGE_JOBS:-$(nproc)}
cd "$source" # dpkg-buildflags maps this folder to "." in the binaries

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

# The flags are given every time (the environment's are read at the first configure only).
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DLUMITONE_TESTS=OFF -DLUMITONE_BENCH=OFF -DLUMITONE_FUZZ=OFF -DLUMITONE_SANITIZE=OFF \
      "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_CXX_FLAGS=$cxxflags" \
      "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags"
cmake --build "$build" -j "$jobs"
rm -f "$build"/lumitone_*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/lumitone_*.deb
