/*
 * Decides candidates eight to a vector. Every candidate starts alive, and each group of four
 * divisors whose first square is at most the largest candidate clears the lanes it divides,
 * skipping vectors wholly below that square. From time to time, repack squeezes the survivors to
 * the front so that later groups load fewer vectors. The final repack leaves the primes in front.
 */
#include <immintrin.h>

#include <cassert>

#include "primes/division_kernels.h"

namespace zorvek {
namespace {

constexpr std::size_t kLanes = 8;

// Moves the candidates whose alive bit is set to the front, in order; returns how many.
std::size_t repack(std::uint32_t* candidates, std::size_t vectors, std::uint16_t* alive) {
  std::size_t kept = 0;
  for (std::size_t v = 0; v < vectors; ++v) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      // kept never exceeds v * kLanes + lane, so each write lands on a slot already read.
      if (alive[v] >> lane & 1) candidates[kept++] = candidates[v * kLanes + lane];
    }
  }
  return kept;
}

// Bit i set where lane i of lanes * inverse is at most limit: a multiple of the divisor.
__attribute__((target("avx2"))) inline unsigned divisible(__m256i lanes, __m256i inverse,
                                                          __m256i limit) {
  __m256i product = _mm256_mullo_epi32(lanes, inverse);
  // AVX2 has no unsigned compare, so product <= limit is tested as min(product, limit) == product;
  // for example, p = 7 and c = 14 give product 2, below limit 613566756.
  __m256i within = _mm256_cmpeq_epi32(_mm256_min_epu32(product, limit), product);
  return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(within)));
}

}  // namespace

__attribute__((target("avx2"))) std::size_t trial_divide_avx2(std::uint32_t* candidates,
                                                              std::size_t count,
                                                              const DivisorTable& table,
                                                              std::uint16_t* alive) {
  assert(candidates_in_order(candidates, count));
  if (count == 0) return 0;
  const std::uint32_t largest = candidates[count - 1];
  std::size_t vectors = mark_alive(candidates, count, alive, kLanes);

  std::size_t first = 0;  // candidates below it are below the square of the divisor
  std::size_t repack_at = next_repack(0);
  // Only the first square of the four is checked; testing the other three is harmless, as every
  // candidate exceeds every divisor and the padding entries divide only 0.
  for (std::size_t k = 0; k < table.size && table.square[k] <= largest; k += 4) {
    while (first < count && candidates[first] < table.square[k]) ++first;
    __m256i inverse[4];
    __m256i limit[4];
    for (int j = 0; j < 4; ++j) {
      inverse[j] = _mm256_set1_epi32(static_cast<int>(table.inverse[k + j]));
      limit[j] = _mm256_set1_epi32(static_cast<int>(table.limit[k + j]));
    }
    for (std::size_t v = first / kLanes; v < vectors; ++v) {
      __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(candidates + v * kLanes));
      unsigned divided =
          divisible(lanes, inverse[0], limit[0]) | divisible(lanes, inverse[1], limit[1]) |
          divisible(lanes, inverse[2], limit[2]) | divisible(lanes, inverse[3], limit[3]);
      alive[v] &= static_cast<std::uint16_t>(~divided);
    }
    if (k >= repack_at) {
      count = repack(candidates, vectors, alive);
      vectors = mark_alive(candidates, count, alive, kLanes);
      first = 0;
      repack_at = next_repack(k);
    }
  }
  return repack(candidates, vectors, alive);
}

}  // namespace zorvek
