# Cross build for 32-bit x86 Linux (Debian i386) with Debian's cross compiler
# (g++-i686-linux-gnu). An x86-64 kernel runs its programs itself: the built
# programs, the tests and the program they start are run by the cross
# toolchain's own loader with its libraries, no emulator. On a kernel without
# 32-bit support, configure with
#   -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-i386;-L;/usr/i686-linux-gnu"
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
set(ZORVEK_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZORVEK_DEBIAN_ARCHITECTURE i386)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/${ZORVEK_CROSS_TRIPLE}/lib/ld-linux.so.2 --library-path
                                    /usr/${ZORVEK_CROSS_TRIPLE}/lib)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
