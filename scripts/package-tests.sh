#!/usr/bin/env bash
# Run by scripts/setup.sh test after the normal tests: the Debian packages and the arm64 build.
#  1. amd64 packages built from this tree (scripts/build-debs.sh) and checked by lintian;
#  2. as root: installed on this machine with dpkg -i, the installed tool printing the example
#     invoice (the capture equal to the build tree's), the installed -dev package building the
#     README's host example with pkg-config and with CMake, the installed Python package printing
#     what the installed C host prints, the man pages and the completion in place; then purged,
#     and every file and directory of the packages shown gone;
#  3. the arm64 cross build (Debian's g++-aarch64-linux-gnu) with its unit and end-to-end tests
#     under qemu-user, and its packages, whose binaries file(1) must call aarch64.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="$(nproc)"
work="$(mktemp -d)"
packages=(python3-invoiceprint invoice-print libinvoiceprint-dev libinvoiceprint1)
installed=0
cleanup() {
    if [ "$installed" = 1 ]; then dpkg -P "${packages[@]}" >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== packages (amd64)"
scripts/build-debs.sh amd64 "$work/debs" >/dev/null
ls "$work"/debs/*.deb
# Tags lintian may still give, each explained in the README: the first upload closes no bug
# report (these packages are not uploaded to Debian), and cpack's own postinst and postrm call
# ldconfig beside the package's ldconfig trigger.
lintian "$work"/debs/*.deb > "$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
unexpected="$(grep -E '^[EW]:' "$work/lintian.txt" | grep -vE 'initial-upload-closes-no-bugs|maintscript-calls-ldconfig' || true)"
if [ -n "$unexpected" ]; then
    echo "lintian: unexpected tags" >&2
    exit 1
fi

# The install test changes the machine itself, so two runs on one machine (two clones, two
# users) take turns: the second waits here for the first to have purged what it installed.
lock=/var/lock/invoiceprint-package-test.lock
if [ "$(id -u)" -ne 0 ]; then
    echo "== install test skipped: it installs and removes the packages on this machine, which needs root"
elif ! { exec 9>"$lock" && { flock -n 9 || { echo "== install test: waiting for another run's install test ($lock)"; flock -w 1800 9; }; }; }; then
    echo "== install test skipped: another run held $lock for 30 minutes"
elif version="$(dpkg-query -W -f='${Status} ${Version}' libinvoiceprint1 2>/dev/null | sed -n 's/^install ok installed //p')" && [ -n "$version" ]; then
    echo "== install test skipped: libinvoiceprint1 $version is installed on this machine (not by this run), and the test would replace and then purge it"
else
    echo "== install, use and purge (amd64)"
    installed=1
    dpkg -i "$work"/debs/*_amd64.deb >/dev/null
    for p in "${packages[@]}"; do dpkg -L "$p"; done | sort -u > "$work/files.txt"
    multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
    for f in /usr/bin/invoice-print "/usr/lib/$multiarch/libinvoiceprint.so.1" "/usr/lib/$multiarch/libinvoiceprint.so" \
             /usr/include/invoiceprint/InvoicePrint.h "/usr/lib/$multiarch/pkgconfig/invoiceprint.pc" \
             "/usr/lib/$multiarch/cmake/invoiceprint/invoiceprintConfig.cmake" /usr/share/invoiceprint/invoice-fixed.ini \
             /usr/share/man/man1/invoice-print.1.gz /usr/share/man/man3/libinvoiceprint.3.gz \
             /usr/share/man/man5/invoiceprint-template.5.gz /usr/share/bash-completion/completions/invoice-print; do
        [ -e "$f" ] || { echo "missing after install: $f" >&2; exit 1; }
    done

    # The installed tool, found on PATH, with the installed library and examples.
    (cd "$work" && /usr/bin/invoice-print print /usr/share/invoiceprint/invoice.json \
        --template /usr/share/invoiceprint/invoice-fixed.ini --capture "$work/installed.prn" >/dev/null)
    (cd "$root" && build/tools/invoice-print print examples/invoice.json --template examples/invoice-fixed.ini \
        --capture "$work/built.prn" >/dev/null)
    cmp "$work/installed.prn" "$work/built.prn"
    echo "installed tool: $(stat -c %s "$work/installed.prn") bytes, equal to the build tree's capture"

    # The -dev package serves a host through pkg-config and through CMake.
    : > "$work/host.prn"
    c++ -std=c++17 -o "$work/host-pkg-config" /usr/share/invoiceprint/minimal_host.cpp \
        $(pkg-config --cflags --libs invoiceprint) -ldl
    "$work/host-pkg-config" "LPT:$work/host.prn" /usr/share/invoiceprint/invoice-fixed.ini libinvoiceprint.so.1
    [ "$(head -c 2 "$work/host.prn")" = $'\x1b@' ]
    mkdir -p "$work/cmake-host"
    cat > "$work/cmake-host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(host CXX)
find_package(invoiceprint 1 REQUIRED)
add_executable(minimal_host /usr/share/invoiceprint/minimal_host.cpp)
target_link_libraries(minimal_host PRIVATE invoiceprint::headers ${CMAKE_DL_LIBS})
CMAKE
    cmake -S "$work/cmake-host" -B "$work/cmake-host/build" >/dev/null
    cmake --build "$work/cmake-host/build" >/dev/null
    : > "$work/host.prn"
    "$work/cmake-host/build/minimal_host" "LPT:$work/host.prn" /usr/share/invoiceprint/invoice-fixed.ini libinvoiceprint.so.1
    [ "$(head -c 2 "$work/host.prn")" = $'\x1b@' ]
    echo "installed -dev package: the host example builds with pkg-config and with CMake, and prints"
    man -w invoice-print libinvoiceprint invoiceprint-template >/dev/null

    # The Python package, imported by the system's interpreter from where the package put it,
    # finds the installed library by itself and prints what the C host of the -dev package prints.
    : > "$work/python.prn"
    (cd "$work" && env -u PYTHONPATH /usr/bin/python3 -I /usr/share/invoiceprint/python_host.py \
        "LPT:$work/python.prn" /usr/share/invoiceprint/invoice-fixed.ini)
    cc -std=c99 -o "$work/c-host" /usr/share/invoiceprint/c_host.c $(pkg-config --cflags --libs invoiceprint)
    : > "$work/c.prn"
    "$work/c-host" "LPT:$work/c.prn" /usr/share/invoiceprint/invoice-fixed.ini
    cmp "$work/python.prn" "$work/c.prn"
    echo "installed Python package: $(stat -c %s "$work/python.prn") bytes, equal to the installed C host's"

    dpkg -P "${packages[@]}" >/dev/null
    installed=0
    left=0
    while read -r f; do
        # Directories every system has (/usr, /usr/share/man/man1, ...) stay; ours must go.
        if [ -e "$f" ] && ! { [ -d "$f" ] && dpkg -S "$f" >/dev/null 2>&1; }; then
            echo "left behind: $f" >&2
            left=1
        fi
    done < "$work/files.txt"
    [ "$left" = 0 ]
    echo "purged: none of the $(wc -l < "$work/files.txt") paths of the packages is left"
fi
exec 9>&-

echo "== arm64 cross build, tests under qemu-user"
if [ ! -e /proc/sys/fs/binfmt_misc/register ] && [ "$(id -u)" -eq 0 ]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || true
fi
if command -v update-binfmts >/dev/null && [ "$(id -u)" -eq 0 ]; then
    update-binfmts --enable qemu-aarch64 >/dev/null 2>&1 || true
fi
toolchain="$root/cmake/toolchains/aarch64-linux-gnu.cmake"
cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINVOICEPRINT_WERROR=ON \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
cmake --build build-arm64 -j "$jobs"
exclude=()
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    # The tool tests start the arm64 tool and hosts as programs of their own, which needs the
    # kernel to hand arm64 programs to qemu.
    echo "arm64: no binfmt_misc entry for qemu-aarch64; the tool tests are left out"
    exclude=(-E '^(Tool|Viewer|Lint)')
fi
ctest --test-dir build-arm64 -j "$jobs" --output-on-failure "${exclude[@]}"
scripts/build-debs.sh arm64 "$work/debs-arm64" >/dev/null
for d in "$work"/debs-arm64/*.deb; do dpkg-deb -x "$d" "$work/arm64-root"; done
file -L "$work/arm64-root/usr/bin/invoice-print" "$work"/arm64-root/usr/lib/aarch64-linux-gnu/libinvoiceprint.so.1 |
    tee "$work/file.txt"
[ "$(grep -c 'ARM aarch64' "$work/file.txt")" = 2 ]
ls "$work"/debs-arm64/*_arm64.deb
