# What every cross build with one of Debian's cross compilers shares; the
# toolchain file of each architecture sets ZORVEK_CROSS_TRIPLE (the GNU
# triple that names the compiler and its root under /usr),
# CMAKE_SYSTEM_PROCESSOR (as uname -m names it there), ZORVEK_DEBIAN_ARCHITECTURE
# (the package's architecture) and ZORVEK_QEMU (the qemu-user program for it),
# or else CMAKE_CROSSCOMPILING_EMULATOR: what runs the built programs, the
# tests and the program they start on this machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZORVEK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZORVEK_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ZORVEK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORVEK_QEMU} -L /usr/${ZORVEK_CROSS_TRIPLE})
endif()
