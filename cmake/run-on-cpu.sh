#!/bin/sh
# Runs a program of the x86-64 build as the processor model ZORVEK_CPU would,
# under qemu-user: qemu64 (SSE2 only), Nehalem (SSE4.2, no AVX), max (AVX2,
# no AVX-512). A build configured with this as its emulator runs its tests,
# and the program they start, that way:
#   cmake -S . -B build-emulated -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/cmake/run-on-cpu.sh"
#   ZORVEK_CPU=Nehalem ctest --test-dir build-emulated
exec qemu-x86_64 -cpu "${ZORVEK_CPU:-qemu64}" "$@"
