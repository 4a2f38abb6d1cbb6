#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "primes/byte_words.h"

namespace zorvek {

// The words below hold the bytes of the text in memory order, the first in
// the lowest byte, whatever the processor's byte order (load_word).

inline constexpr std::uint64_t kEachByte = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The 8 bytes at text as one word, the first the lowest.
inline std::uint64_t load_word(const char* text) { return load_low_first(text); }

// The high bit of each byte of word that is not a decimal digit. Neither sum
// carries into the next byte, so each byte is judged on its own.
constexpr std::uint64_t non_digit_bytes(std::uint64_t word) {
  std::uint64_t from_zero = (word | kHighBits) - kEachByte * '0';             // low 7 bits >= '0'
  std::uint64_t above_nine = (word & ~kHighBits) + kEachByte * (0x7F - '9');  // low 7 bits > '9'
  return (~from_zero | above_nine | word) & kHighBits;
}

// The value of the first length digits of word (1 to 8): the digits are
// shifted to the top with zeros below, then combined pairwise.
constexpr std::uint32_t digits_value(std::uint64_t word, unsigned length) {
  assert(length >= 1 && length <= 8);
  // Borrows start at the bytes after the digits and run upward; the shift drops those bytes.
  word -= kEachByte * '0';
  word <<= 8 * (8 - length);
  word = word * 10 + (word >> 8);
  word = (((word & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((word >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
  return static_cast<std::uint32_t>(word);
}

// A line of the primes file in its usual form: 1 to 10 digits, then "\n" or "\r\n".
struct LineShape {
  unsigned digits;    // 0 when the line does not have this form
  unsigned line_end;  // 1 for "\n", 2 for "\r\n"
};

// The shape of the line at text. Reads 16 bytes.
inline LineShape line_shape(const char* text) {
  std::uint64_t others = non_digit_bytes(load_word(text));
  unsigned digits = static_cast<unsigned>(std::countr_zero(others)) / 8;
  if (others == 0)
    digits = 8 + static_cast<unsigned>(std::countr_zero(non_digit_bytes(load_word(text + 8)))) / 8;
  if (digits == 0 || digits > 10) return {0, 0};
  if (text[digits] == '\n') return {digits, 1};
  if (text[digits] == '\r' && text[digits + 1] == '\n') return {digits, 2};
  return {0, 0};
}

}  // namespace zorvek
