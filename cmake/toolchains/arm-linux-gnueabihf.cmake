# Cross build for 32-bit ARM Linux with hardware floating point (Debian
# armhf: ARMv7, as on a Raspberry Pi with a 32-bit system) with Debian's
# cross compiler (g++-arm-linux-gnueabihf); the tests run under qemu-arm.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(ZORVEK_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(ZORVEK_DEBIAN_ARCHITECTURE armhf)
set(ZORVEK_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
