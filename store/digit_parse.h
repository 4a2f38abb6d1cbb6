#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace zorvek {

// How many decimal digits start at text (0 to 16). Reads 16 bytes.
inline unsigned leading_digits(const char* text) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  // A byte is a digit when, taken as unsigned, it is at most 9 above '0'.
  __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
  unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(digit));
  return static_cast<unsigned>(__builtin_ctz(~mask));
}

// Bit i set where byte i of the 64 at text equals c.
inline std::uint64_t byte_mask64(const char* text, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * part));
    auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    mask |= std::uint64_t{bits} << (16 * part);
  }
  return mask;
}

// Bit i set where byte i of the 64 at text is a decimal digit.
inline std::uint64_t digit_mask64(const char* text) {
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * part));
    __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
    auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(digit));
    mask |= std::uint64_t{bits} << (16 * part);
  }
  return mask;
}

// The value of the length decimal digits at text (1 to 8), all at once:
// the digits are shifted to the top of a 64-bit word with zeros below, then
// combined pairwise. Reads 8 bytes.
inline std::uint32_t parse_digits8(const char* text, unsigned length) {
  std::uint64_t word;
  std::memcpy(&word, text, sizeof word);
  // Borrows only run upward, from the digits into the bytes after them, which the shift drops.
  word -= 0x3030303030303030ull;
  word <<= 8 * (8 - length);
  word = word * 10 + (word >> 8);
  word = (((word & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
          (((word >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
         32;
  return static_cast<std::uint32_t>(word);
}

// The value of the length digits at text (1 to 10) as 64 bits. Reads 16 bytes.
inline std::uint64_t parse_digits(const char* text, unsigned length) {
  if (length <= 8) return parse_digits8(text, length);
  unsigned high = length - 8;
  return std::uint64_t{parse_digits8(text, high)} * 100000000u + parse_digits8(text + high, 8);
}

}  // namespace zorvek
