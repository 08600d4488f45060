#!/usr/bin/env bash
# The Windows build: invoiceprint.dll for 64-bit (build-win64/) and 32-bit (build-win32/) hosts,
# cross-built with Debian's mingw-w64, their tests run under Wine, and their zip packages.
#
#   scripts/windows.sh build     both DLLs, the host examples and the tests
#   scripts/windows.sh test      build, then every Windows test of both under Wine
#   scripts/windows.sh package   build, then out/invoiceprint-<version>-win32.zip and -win64.zip
#
# scripts/setup.sh windows installs what this needs (once) and runs "package"; scripts/setup.sh
# test runs "test" as part of the whole test run.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-build}"
jobs="$(nproc)"

build() {
    local arch="$1" dir="$2"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINVOICEPRINT_WERROR=ON \
          -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/mingw-$arch.cmake" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

for target in "x86_64 build-win64" "i686 build-win32"; do
    read -r arch dir <<<"$target"
    echo "== Windows build ($dir)"
    build "$arch" "$dir"
    # The DLL exports the names of its .def file and nothing else, and imports only system DLLs.
    headers="$("$arch-w64-mingw32-objdump" -p "$dir/bin/invoiceprint.dll")"
    exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | grep '^\s*\[ *[0-9]' | sed 's/.*\] //' | sort || true)"
    wanted="$(sed -n '/^EXPORTS/,$p' src/api/invoiceprint.def | tail -n +2 | sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\) *$/\1/p' | sort)"
    if [ "$exports" != "$wanted" ]; then
        echo "$dir/bin/invoiceprint.dll must export exactly the names of src/api/invoiceprint.def:" >&2
        diff <(echo "$wanted") <(echo "$exports") >&2 || true
        exit 1
    fi
    for dll in $(sed -n 's/^\tDLL Name: //p' <<<"$headers" | sort -u); do
        case "${dll,,}" in
        kernel32.dll | user32.dll | msvcrt.dll | ws2_32.dll | winspool.drv) ;;
        *) echo "$dir/bin/invoiceprint.dll imports $dll, which is no system DLL" >&2; exit 1 ;;
        esac
    done
    case "$mode" in
    build) ;;
    test)
        echo "== Windows tests under Wine ($dir)"
        ctest --test-dir "$dir" --output-on-failure
        ;;
    package)
        mkdir -p out
        (cd "$dir" && cpack -B "$PWD/../out" >/dev/null)
        ;;
    *)
        echo "usage: scripts/windows.sh build|test|package" >&2
        exit 2
        ;;
    esac
done
if [ "$mode" = package ]; then
    rm -rf out/_CPack_Packages
    ls out/invoiceprint-*-win*.zip
fi
