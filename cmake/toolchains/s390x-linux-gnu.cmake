# Cross build for IBM Z Linux (Debian s390x, 64-bit, big-endian) with
# Debian's cross compiler (g++-s390x-linux-gnu); the tests run under
# qemu-s390x.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(ZORVEK_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ZORVEK_DEBIAN_ARCHITECTURE s390x)
set(ZORVEK_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
