#pragma once

// The AVX-512 intrinsics, for the files compiled for that instruction set.
// GCC 12 takes the undefined vectors inside its own AVX-512 conversions for
// uninitialised values; the warning is about its header, not about our code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
