#!/usr/bin/env bash
# Installs what a Debian 12 machine lacks, builds, and then either runs the main job or every
# test. Quick when everything is in place: apt is asked only for packages that are missing, and
# the build is incremental.
#
#   scripts/setup.sh run    build, print the sample invoice to the capture file and show it
#   scripts/setup.sh test   build and run every test
#   scripts/setup.sh windows  build invoiceprint.dll (32- and 64-bit) and its zip packages in out/
set -euo pipefail

cd "$(dirname "$0")/.."
mode="${1:-run}"

packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
          libbenchmark-dev nlohmann-json3-dev libfreetype-dev libpng-dev fonts-wqy-zenhei scdoc
          libcups2-dev)
if [ "$mode" = test ]; then
    packages+=(clang libclang-rt-14-dev valgrind python3-pytest chromium)
    # A listener that takes one connection, as the one-connection network printer test needs.
    packages+=(netcat-openbsd)
    # The print queue tests run a CUPS server of their own, with its raw-queue backends.
    packages+=(cups cups-daemon cups-client)
    # Node.js may come from elsewhere than Debian; its packages are asked for only when missing.
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
    # The Debian packages and their checks; the arm64 cross build and qemu-user for its tests.
    packages+=(lintian file man-db groff-base g++-aarch64-linux-gnu qemu-user-static binfmt-support)
    # The C# and Java hosts of the C interface: Mono, OpenJDK and JNA.
    packages+=(mono-devel default-jdk-headless libjna-java)
    arm64_packages=(libc6-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64
                    libfreetype-dev:arm64 libpng-dev:arm64 libcpp-httplib-dev:arm64)
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        sudo_add=""
        if [ "$(id -u)" -ne 0 ]; then sudo_add="sudo"; fi
        echo "adding the arm64 architecture to dpkg (for the arm64 cross build's libraries)"
        $sudo_add dpkg --add-architecture arm64
        need_update=1
    fi
    packages+=("${arm64_packages[@]}")
fi
# invoice-print design serves its page with cpp-httplib.
packages+=(libcpp-httplib-dev)
if [ "$mode" = test ] || [ "$mode" = windows ]; then
    # The Windows cross builds and Wine to test them; wine32 (for the 32-bit DLL) is an i386
    # package; locales has the sources of the locales the code-page tests build for Wine.
    packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest wine64 wine32:i386 python3 locales)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "installing: ${missing[*]}"
    if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        $sudo dpkg --add-architecture i386
    fi
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
elif [ "${need_update:-0}" = 1 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
fi

if [ "$mode" = windows ]; then
    exec scripts/windows.sh package
fi

jobs="$(nproc)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINVOICEPRINT_WERROR=ON >/dev/null
cmake --build build -j "$jobs"

case "$mode" in
run)
    exec scripts/main-job.sh
    ;;
test)
    # The designer's browser test drives chromium with puppeteer-core (no browser download), at
    # the version the lock file holds.
    if [ ! -d tests/design/node_modules/puppeteer-core ]; then
        (cd tests/design && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
    fi
    if [ -x scripts/extra-tests.sh ]; then
        scripts/extra-tests.sh
    fi
    ctest --test-dir build -j "$jobs" --output-on-failure
    scripts/package-tests.sh
    ;;
*)
    echo "usage: scripts/setup.sh run|test|windows" >&2
    exit 2
    ;;
esac
