#!/bin/sh
# Runs a program of the x86-64 build as the processor model ZORVEK_CPU would,
# under qemu-user: qemu64 (SSE2 only), Nehalem (SSE4.2, no AVX), max (AVX2,
# no AVX-512). A build configured with this as its emulator runs its tests,
# and the program they start, that way:
#   cmake -S . -B build-emulated -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/cmake/run-on-cpu.sh"
#   ZORVEK_CPU=Nehalem ctest --test-dir build-emulated
# CMake uses the emulator of a build that is not a cross build only under the
# policies of versions before 3.29, as the project's minimum of 3.25 sets them;
# above that it takes CMAKE_TEST_LAUNCHER. Tests run natively by mistake would
# show in ProcessorChoice, which expects each model's own choice.
exec qemu-x86_64 -cpu "${ZORVEK_CPU:-qemu64}" "$@"
