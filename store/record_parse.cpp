#include "store/record_parse.h"

// GCC 12 takes the undefined vectors inside its own AVX-512 conversions for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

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

bool record_run_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vl,avx512dq"))) std::size_t
take_record_run(const char* text, std::size_t available, unsigned length, std::uint32_t last,
                std::uint32_t* out, std::size_t room) {
  const unsigned stride = length + 1;
  const unsigned per_window = 64 / stride < 8 ? 64 / stride : 8;
  const unsigned span_bytes = per_window * stride;
  const std::uint64_t span = span_bytes == 64 ? ~0ull : (1ull << span_bytes) - 1;
  std::uint64_t newlines = 0;
  for (unsigned i = 1; i <= per_window; ++i) newlines |= 1ull << (i * stride - 1);
  const std::uint64_t digits = span & ~newlines;

  // Gathers record j into 64-bit lane j with its digits at the top and zero
  // bytes below, so each lane reads as 8 digits.
  alignas(64) std::uint8_t gather[64];
  std::uint64_t filled = 0;
  for (unsigned lane = 0; lane < 8; ++lane) {
    for (unsigned byte = 0; byte < 8; ++byte) {
      unsigned shift = 8 - length;
      bool digit = lane < per_window && byte >= shift;
      gather[lane * 8 + byte] = digit ? static_cast<std::uint8_t>(lane * stride + byte - shift) : 0;
      if (digit) filled |= 1ull << (lane * 8 + byte);
    }
  }
  const __m512i gather_index = _mm512_load_si512(gather);
  const __m512i zero_digit = _mm512_set1_epi8('0');
  const __m512i nine = _mm512_set1_epi8(9);
  const __m512i newline = _mm512_set1_epi8('\n');
  const __m512i tens = _mm512_set1_epi16(0x010A);          // bytes 10, 1: two digits to 0..99
  const __m512i hundreds = _mm512_set1_epi32(0x00010064);  // words 100, 1
  const __m512i ten_thousands = _mm512_set1_epi64(10000);
  const __mmask8 records = static_cast<__mmask8>((1u << per_window) - 1);

  std::size_t taken = 0;
  while (available >= 64 && room - taken >= 8) {
    __m512i bytes = _mm512_loadu_si512(text);
    __m512i offset = _mm512_sub_epi8(bytes, zero_digit);
    if ((_mm512_cmpeq_epi8_mask(bytes, newline) & span) != newlines ||
        (_mm512_cmple_epu8_mask(offset, nine) & span) != digits) {
      break;
    }
    __m512i lanes = _mm512_maskz_permutexvar_epi8(filled, gather_index, offset);
    // Per lane: digit pairs, then two 4-digit halves, then high * 10000 + low.
    __m512i halves = _mm512_madd_epi16(_mm512_maddubs_epi16(lanes, tens), hundreds);
    __m512i values64 =
        _mm512_add_epi64(_mm512_mul_epu32(halves, ten_thousands), _mm512_srli_epi64(halves, 32));
    __m256i values = _mm512_cvtepi64_epi32(values64);
    // Each value against the one before it, unsigned: the entry before the run may be above 2^31.
    __m256i before = _mm256_alignr_epi32(values, _mm256_set1_epi32(static_cast<int>(last)), 7);
    if ((_mm256_cmpgt_epu32_mask(values, before) & records) != records) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + taken), values);
    last = out[taken + per_window - 1];
    taken += per_window;
    text += span_bytes;
    available -= span_bytes;
  }
  return taken;
}

}  // namespace zorvek
