# Cross build for 64-bit ARM Debian (arm64) with Debian's g++-aarch64-linux-gnu and the arm64
# multiarch development packages; the tests run under qemu-user.
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries, headers and CMake packages come from the arm64 multiarch directories only; programs
# (pkg-config, scdoc) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

# The test programs run under qemu-user; the arm64 loader and libraries are where multiarch puts
# them, so the emulator's root is the machine's own.
find_program(IP_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(IP_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${IP_QEMU_AARCH64})
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
