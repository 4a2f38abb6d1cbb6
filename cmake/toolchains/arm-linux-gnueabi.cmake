# Cross build for 32-bit ARM Linux with soft floating point (Debian armel:
# ARMv5TE, without atomic instructions) with Debian's cross compiler
# (g++-arm-linux-gnueabi); the tests run under qemu-arm.
#   cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabi.cmake
set(ZORVEK_CROSS_TRIPLE arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(ZORVEK_DEBIAN_ARCHITECTURE armel)
set(ZORVEK_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
