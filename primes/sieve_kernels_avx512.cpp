#include <cassert>

#include "primes/avx512_intrinsics.h"
#include "primes/prime_sieve.h"
#include "primes/sieve_kernels.h"

namespace zorvek {
namespace {

// The offsets of a word's 64 bits from the word's first integer, one byte each (all below 240).
alignas(64) constexpr auto kWordBitOffset = [] {
  struct Table {
    std::uint8_t offset[64];
  } table{};
  for (unsigned bit = 0; bit < 64; ++bit) {
    table.offset[bit] = static_cast<std::uint8_t>(kWordBitValue.value[bit]);
  }
  return table;
}();

}  // namespace

// The patterns are ANDed into four vectors that hold a step of the block, so
// that the block is read and written once per step, not once per pattern.
__attribute__((target("avx512f"))) void presieve_avx512(std::uint8_t* block, std::uint64_t first,
                                                        std::size_t bytes,
                                                        const PresievePattern* patterns,
                                                        std::size_t count) {
  static_assert(kPatternPadding == 256);
  std::size_t at[32];
  std::size_t advance[32];
  assert(count <= 32);
  for (std::size_t g = 0; g < count; ++g) {
    at[g] = first % patterns[g].period;
    advance[g] = kPatternPadding % patterns[g].period;
  }
  for (std::size_t done = 0; done < bytes; done += kPatternPadding) {
    std::uint8_t* step = block + done;
    __m512i a0 = _mm512_loadu_si512(step);
    __m512i a1 = _mm512_loadu_si512(step + 64);
    __m512i a2 = _mm512_loadu_si512(step + 128);
    __m512i a3 = _mm512_loadu_si512(step + 192);
    for (std::size_t g = 0; g < count; ++g) {
      const std::uint8_t* from = patterns[g].bytes + at[g];
      a0 = _mm512_and_si512(a0, _mm512_loadu_si512(from));
      a1 = _mm512_and_si512(a1, _mm512_loadu_si512(from + 64));
      a2 = _mm512_and_si512(a2, _mm512_loadu_si512(from + 128));
      a3 = _mm512_and_si512(a3, _mm512_loadu_si512(from + 192));
      const std::size_t next = at[g] + advance[g];
      at[g] = next >= patterns[g].period ? next - patterns[g].period : next;
    }
    _mm512_storeu_si512(step, a0);
    _mm512_storeu_si512(step + 64, a1);
    _mm512_storeu_si512(step + 128, a2);
    _mm512_storeu_si512(step + 192, a3);
  }
}

// A word's bits pick its offsets with one byte compression; widened to 32
// bits and added to the word's first integer, 16 at a time, they are its
// primes. Stores are masked to the primes, so nothing past them is written.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) PrimesTaken take_primes_avx512(
    const std::uint8_t* sieve, std::size_t words, std::uint32_t base, std::uint32_t* out,
    std::size_t room) {
  const __m512i offsets = _mm512_load_si512(kWordBitOffset.offset);
  const __m512i word_step = _mm512_set1_epi32(240);
  __m512i first = _mm512_set1_epi32(static_cast<int>(base));
  PrimesTaken taken;
  for (; taken.words < words; ++taken.words, first = _mm512_add_epi32(first, word_step)) {
    std::uint64_t bits;
    __builtin_memcpy(&bits, sieve + 8 * taken.words, sizeof bits);
    const auto primes = static_cast<std::size_t>(_mm_popcnt_u64(bits));
    if (primes > room - taken.primes) break;
    const __m512i packed = _mm512_maskz_compress_epi8(bits, offsets);
    std::uint32_t* to = out + taken.primes;
    const auto lanes = [](std::size_t n) {
      return static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1);
    };
    _mm512_mask_storeu_epi32(
        to, lanes(primes),
        _mm512_add_epi32(first, _mm512_cvtepu8_epi32(_mm512_castsi512_si128(packed))));
    if (primes > 16) {
      // Dense words, as among the first primes.
      _mm512_mask_storeu_epi32(
          to + 16, lanes(primes - 16),
          _mm512_add_epi32(first, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 1))));
      if (primes > 32) {
        _mm512_mask_storeu_epi32(
            to + 32, lanes(primes - 32),
            _mm512_add_epi32(first, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 2))));
        _mm512_mask_storeu_epi32(
            to + 48, lanes(primes > 48 ? primes - 48 : 0),
            _mm512_add_epi32(first, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 3))));
      }
    }
    taken.primes += primes;
  }
  return taken;
}

}  // namespace zorvek
