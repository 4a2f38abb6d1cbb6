#include <immintrin.h>

#include <cassert>

#include "primes/division_kernels.h"

namespace zorvek {
namespace {

constexpr std::size_t kLanes = 32;
constexpr std::uint32_t kStretch = 1u << 15;

// Moves the offsets whose alive bit is set to the front, in order, and sets
// the alive bits of exactly those; returns how many there are.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) std::size_t repack(
    std::uint16_t* offsets, std::size_t vectors, std::uint32_t* alive) {
  std::size_t kept = 0;
  for (std::size_t v = 0; v < vectors; ++v) {
    __m512i lanes = _mm512_loadu_si512(offsets + v * kLanes);
    // Never writes past the vector just read, so nothing unread is overwritten.
    _mm512_storeu_si512(offsets + kept, _mm512_maskz_compress_epi16(alive[v], lanes));
    kept += static_cast<std::size_t>(__builtin_popcount(alive[v]));
  }
  std::size_t full = kept / kLanes;
  for (std::size_t v = 0; v < full; ++v) alive[v] = 0xFFFFFFFF;
  if (kept % kLanes != 0) alive[full] = (1u << (kept % kLanes)) - 1;
  return kept;
}

// Tests the offsets of one stretch starting at base against the short divisors
// whose square is at most largest; returns how many offsets survive, at the front.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) std::size_t divide_stretch(
    std::uint16_t* offsets, std::size_t count, std::uint32_t base, std::uint32_t largest,
    const DivisorTable& table, std::uint32_t* alive) {
  std::size_t vectors = (count + kLanes - 1) / kLanes;
  for (std::size_t v = 0; v < vectors; ++v) alive[v] = 0xFFFFFFFF;
  if (count % kLanes != 0) alive[vectors - 1] = (1u << (count % kLanes)) - 1;
  std::size_t repack_at = next_repack(0);
  for (std::size_t k = 0; k < table.short_size && table.square[k] <= largest; k += 4) {
    // offset + (base mod p) is below 2^15 + 2^15 and a multiple of p exactly when the candidate is.
    __m512i residue[4];
    __m512i inverse[4];
    __m512i limit[4];
    for (int j = 0; j < 4; ++j) {
      residue[j] = _mm512_set1_epi16(static_cast<short>(base % table.prime[k + j]));
      inverse[j] = _mm512_set1_epi16(static_cast<short>(table.inverse16[k + j]));
      limit[j] = _mm512_set1_epi16(static_cast<short>(table.limit16[k + j]));
    }
    for (std::size_t v = 0; v < vectors; ++v) {
      __m512i lanes = _mm512_loadu_si512(offsets + v * kLanes);
      __mmask32 divided = 0;
      for (int j = 0; j < 4; ++j) {
        __m512i product = _mm512_mullo_epi16(_mm512_add_epi16(lanes, residue[j]), inverse[j]);
        divided |= _mm512_cmple_epu16_mask(product, limit[j]);
      }
      alive[v] &= ~divided;
    }
    if (k >= repack_at) {
      count = repack(offsets, vectors, alive);
      vectors = (count + kLanes - 1) / kLanes;
      repack_at = next_repack(k);
    }
  }
  return repack(offsets, vectors, alive);
}

}  // namespace

std::size_t trial_divide_avx512_short(std::uint32_t* candidates, std::size_t count,
                                      const DivisorTable& table, std::uint16_t* offsets,
                                      std::uint32_t* alive) {
  assert(candidates_in_order(candidates, count));
  assert(table.short_size % 4 == 0 && table.short_size <= table.size);
  std::size_t kept = 0;
  std::size_t next = 0;
  while (next < count) {
    // One stretch: the candidates below base + 2^15, as offsets from base.
    const std::uint32_t base = candidates[next];
    std::size_t stretch = 0;
    while (next < count && candidates[next] - base < kStretch) {
      offsets[stretch++] = static_cast<std::uint16_t>(candidates[next++] - base);
    }
    const std::uint32_t largest = candidates[next - 1];
    std::size_t survivors = divide_stretch(offsets, stretch, base, largest, table, alive);
    // Written back behind the stretch's own place, so nothing unread is overwritten.
    for (std::size_t i = 0; i < survivors; ++i) candidates[kept++] = base + offsets[i];
  }
  return kept;
}

}  // namespace zorvek
