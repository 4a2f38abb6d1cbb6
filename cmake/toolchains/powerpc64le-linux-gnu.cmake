# Cross build for 64-bit little-endian POWER Linux (Debian ppc64el) with
# Debian's cross compiler (g++-powerpc64le-linux-gnu); the tests run under
# qemu-ppc64le.
#   cmake -S . -B build-ppc64el -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/powerpc64le-linux-gnu.cmake
set(ZORVEK_CROSS_TRIPLE powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(ZORVEK_DEBIAN_ARCHITECTURE ppc64el)
set(ZORVEK_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
