#include "store/record_parse.h"

#include <immintrin.h>

namespace zorvek {
namespace {

// Shuffle masks that move the first `length` bytes of each 8-byte half to its
// top and fill below with zero bytes, so every record reads as 8 digits.
struct RightAlign {
  alignas(16) std::uint8_t masks[9][16];
  constexpr RightAlign() : masks() {
    for (unsigned length = 0; length <= 8; ++length) {
      for (unsigned half = 0; half < 2; ++half) {
        for (unsigned byte = 0; byte < 8; ++byte) {
          unsigned shift = 8 - length;
          masks[length][half * 8 + byte] =
              byte < shift ? 0x80 : static_cast<std::uint8_t>(half * 8 + byte - shift);
        }
      }
    }
  }
};

constexpr RightAlign kRightAlign;

}  // namespace

bool record_parse_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
}

__attribute__((target("ssse3,sse4.1"))) void parse_records(const char* text, unsigned length,
                                                           unsigned count, std::uint32_t* out) {
  const unsigned stride = length + 1;
  const __m128i align = _mm_load_si128(reinterpret_cast<const __m128i*>(kRightAlign.masks[length]));
  const __m128i zero_digit = _mm_set1_epi8('0');
  const __m128i tens = _mm_set1_epi16(0x010A);  // bytes 10, 1: two digits to 0..99
  const __m128i hundreds = _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100);
  const __m128i ten_thousands = _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000);
  for (unsigned i = 0; i < count; i += 2) {
    __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + i * stride));
    __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + (i + 1) * stride));
    __m128i digits = _mm_sub_epi8(_mm_unpacklo_epi64(first, second), zero_digit);
    digits = _mm_shuffle_epi8(digits, align);
    __m128i pairs = _mm_maddubs_epi16(digits, tens);
    __m128i quads = _mm_madd_epi16(pairs, hundreds);
    __m128i values = _mm_madd_epi16(_mm_packus_epi32(quads, quads), ten_thousands);
    if (i + 1 < count) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), values);
    } else {
      out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(values));
    }
  }
}

}  // namespace zorvek
