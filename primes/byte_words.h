#pragma once

#include <cstdint>

namespace zorvek {

// The 8 bytes at bytes as one word, the first byte the lowest, on every
// processor: the sieve's bit k lies in its byte k / 8, and the digit parsers
// find the first non-digit at the word's low end. Put together byte by byte,
// so that no byte order is assumed; the compiler makes one load of it where
// the processor has one (x86-64, and a byte-reversed load on s390x).
inline std::uint64_t load_low_first(const void* bytes) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  return std::uint64_t{b[0]} | std::uint64_t{b[1]} << 8 | std::uint64_t{b[2]} << 16 |
         std::uint64_t{b[3]} << 24 | std::uint64_t{b[4]} << 32 | std::uint64_t{b[5]} << 40 |
         std::uint64_t{b[6]} << 48 | std::uint64_t{b[7]} << 56;
}

}  // namespace zorvek
