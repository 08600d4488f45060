#!/usr/bin/env bash
# Builds the Debian packages into DIR (default out/debs): a release build for /usr with Debian's
# hardening flags, packaged by cpack, Depends computed by dpkg-shlibdeps.
#   scripts/build-debs.sh [amd64|arm64] [DIR]
# arm64 is cross-built with Debian's g++-aarch64-linux-gnu against the arm64 multiarch packages.
set -euo pipefail
cd "$(dirname "$0")/.."
arch="${1:-$(dpkg --print-architecture)}"
out="${2:-out/debs}"
build="build-deb-$arch"
toolchain=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    case "$arch" in
        arm64) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/aarch64-linux-gnu.cmake") ;;
        *) echo "no cross build for $arch" >&2; exit 2 ;;
    esac
fi
export DEB_HOST_ARCH="$arch"
# Libraries go to the architecture's multiarch directory, also in a cross build (where CMake
# does not choose it by itself).
multiarch="$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" \
      -DINVOICEPRINT_BUILD_TESTS=OFF -DCMAKE_SKIP_INSTALL_RPATH=ON \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      "${toolchain[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p "$out"
cp "$build"/*.deb "$out"/
ls "$out"/*_"$arch".deb
