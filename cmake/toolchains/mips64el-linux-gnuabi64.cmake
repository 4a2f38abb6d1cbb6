# Cross build for 64-bit little-endian MIPS Linux (Debian mips64el) with
# Debian's cross compiler (g++-mips64el-linux-gnuabi64); the tests run under
# qemu-mips64el.
#   cmake -S . -B build-mips64el -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mips64el-linux-gnuabi64.cmake
set(ZORVEK_CROSS_TRIPLE mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(ZORVEK_DEBIAN_ARCHITECTURE mips64el)
set(ZORVEK_QEMU qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
