/*
 * Does the work of the AVX2 kernel sixteen lanes to a vector, with native unsigned compare masks
 * and a repack that compress-stores each vector's survivors. It may begin at divisor index
 * first_divisor, past groups already tested, and schedules its repacks from there.
 */
#include <immintrin.h>

#include <cassert>

#include "primes/division_kernels.h"

namespace zorvek {
namespace {

// Sixteen lanes fill a 16-bit alive mask exactly.
constexpr std::size_t kLanes = 16;

// Moves the candidates whose alive bit is set to the front, in order; returns how many.
__attribute__((target("avx512f,popcnt"))) std::size_t repack(std::uint32_t* candidates,
                                                             std::size_t vectors,
                                                             std::uint16_t* alive) {
  std::size_t kept = 0;
  for (std::size_t v = 0; v < vectors; ++v) {
    __m512i lanes = _mm512_loadu_si512(candidates + v * kLanes);
    // Never writes past the vector just read, so nothing unread is overwritten.
    _mm512_storeu_si512(candidates + kept, _mm512_maskz_compress_epi32(alive[v], lanes));
    // The store also writes zero lanes past kept; the next vector's store overwrites them, or they
    // lie past the returned count.
    kept += static_cast<std::size_t>(__builtin_popcount(alive[v]));
  }
  return kept;
}

}  // namespace

__attribute__((target("avx512f,popcnt"))) std::size_t trial_divide_avx512(
    std::uint32_t* candidates, std::size_t count, const DivisorTable& table, std::uint16_t* alive,
    std::size_t first_divisor) {
  assert(candidates_in_order(candidates, count));
  // A multiple of four keeps k + 3 within the three padding entries after size.
  assert(first_divisor % 4 == 0 && first_divisor <= table.size);
  if (count == 0) return 0;
  const std::uint32_t largest = candidates[count - 1];
  std::size_t vectors = mark_alive(candidates, count, alive, kLanes);

  std::size_t first = 0;  // candidates below it are below the square of the divisor
  // For example, first_divisor = 40 gives 50, so the first repack follows the group at k = 52, and
  // the next is due at 65.
  std::size_t repack_at = next_repack(first_divisor);
  // Four divisors per pass over the candidates: one load serves four tests.
  for (std::size_t k = first_divisor; k < table.size && table.square[k] <= largest; k += 4) {
    while (first < count && candidates[first] < table.square[k]) ++first;
    const __m512i inverse0 = _mm512_set1_epi32(static_cast<int>(table.inverse[k]));
    const __m512i inverse1 = _mm512_set1_epi32(static_cast<int>(table.inverse[k + 1]));
    const __m512i inverse2 = _mm512_set1_epi32(static_cast<int>(table.inverse[k + 2]));
    const __m512i inverse3 = _mm512_set1_epi32(static_cast<int>(table.inverse[k + 3]));
    const __m512i limit0 = _mm512_set1_epi32(static_cast<int>(table.limit[k]));
    const __m512i limit1 = _mm512_set1_epi32(static_cast<int>(table.limit[k + 1]));
    const __m512i limit2 = _mm512_set1_epi32(static_cast<int>(table.limit[k + 2]));
    const __m512i limit3 = _mm512_set1_epi32(static_cast<int>(table.limit[k + 3]));
    for (std::size_t v = first / kLanes; v < vectors; ++v) {
      __m512i lanes = _mm512_loadu_si512(candidates + v * kLanes);
      // A product at most limit means the lane is a multiple of that divisor; padding lanes hold 0
      // and so match, but their alive bits are already clear.
      __mmask16 divided = _mm512_cmple_epu32_mask(_mm512_mullo_epi32(lanes, inverse0), limit0) |
                          _mm512_cmple_epu32_mask(_mm512_mullo_epi32(lanes, inverse1), limit1) |
                          _mm512_cmple_epu32_mask(_mm512_mullo_epi32(lanes, inverse2), limit2) |
                          _mm512_cmple_epu32_mask(_mm512_mullo_epi32(lanes, inverse3), limit3);
      alive[v] &= static_cast<std::uint16_t>(~divided);
    }
    if (k >= repack_at) {
      // Repacking shifts indices, so mark_alive rebuilds the masks and zeroes the new tail, and
      // first restarts at 0 for the while loop to find again.
      count = repack(candidates, vectors, alive);
      vectors = mark_alive(candidates, count, alive, kLanes);
      first = 0;
      repack_at = next_repack(k);
    }
  }
  return repack(candidates, vectors, alive);
}

}  // namespace zorvek
