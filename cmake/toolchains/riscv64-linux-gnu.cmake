# Cross build for 64-bit RISC-V Linux (Debian riscv64) with Debian's cross
# compiler (g++-riscv64-linux-gnu); the tests run under qemu-riscv64.
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/riscv64-linux-gnu.cmake
set(ZORVEK_CROSS_TRIPLE riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(ZORVEK_DEBIAN_ARCHITECTURE riscv64)
set(ZORVEK_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
