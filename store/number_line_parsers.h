/*
 * Declares the two parsers take_number_lines chooses between; the AVX-512 one exists only on
 * x86-64 builds, like its case in number_lines.cpp.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/number_lines.h"

namespace zorvek {

// The parsers behind take_number_lines, with its contract.
LinesTaken take_lines_plain(const char* text, std::size_t available, std::uint32_t& last,
                            std::uint32_t* out, std::size_t room);
#if defined(__x86_64__)
LinesTaken take_lines_avx512(const char* text, std::size_t available, std::uint32_t& last,
                             std::uint32_t* out, std::size_t room);
#endif

}  // namespace zorvek
