# Cross build for 64-bit ARM Linux (Debian arm64) with Debian's cross
# compiler (g++-aarch64-linux-gnu); the tests run under qemu-aarch64.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(ZORVEK_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZORVEK_DEBIAN_ARCHITECTURE arm64)
set(ZORVEK_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
