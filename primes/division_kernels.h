#pragma once

#include <cstddef>
#include <cstdint>

#include "primes/divisor_table.h"

namespace zorvek {

// Each kernel decides the ascending candidates[0, count) by trial division
// with the divisors of table, moves the primes among them, in order, to the
// front and returns how many there are. All candidates exceed 65537, so none
// can equal a divisor. A vector kernel works in vectors of its lanes (8 for
// AVX2, 16 for AVX-512): candidates has room for count rounded up to a whole
// vector, and the entries after count are overwritten; alive has room for one
// mask per vector, (count + lanes - 1) / lanes of them.
//
// The two vector kernels take the same steps at different widths. Each is
// compiled for its own instruction set alone, so they share no template with
// intrinsics (a shared instantiation could carry AVX-512 code into the path of
// a processor without it), only the plain mark_alive below. They exist only
// on x86-64.
std::size_t trial_divide_plain(std::uint32_t* candidates, std::size_t count,
                               const DivisorTable& table);
#if defined(__x86_64__)
std::size_t trial_divide_avx2(std::uint32_t* candidates, std::size_t count,
                              const DivisorTable& table, std::uint16_t* alive);
// Starts at divisor index first_divisor, a multiple of four, when the ones
// before it have been tested already.
std::size_t trial_divide_avx512(std::uint32_t* candidates, std::size_t count,
                                const DivisorTable& table, std::uint16_t* alive,
                                std::size_t first_divisor = 0);

// The first table.short_size divisors in 16-bit lanes, twice as many per
// vector: the block is cut into stretches of 2^15 integers, each candidate
// written as stretch start + offset, and offset + (stretch start mod p) stays
// below 2^16. Leaves the candidates that none of them divides, in order, at
// the front of candidates and returns how many there are;
// trial_divide_avx512 from divisor index table.short_size on finishes the
// work. offsets has room for count rounded up to 32 entries, alive for
// count / 32 + 1 masks.
std::size_t trial_divide_avx512_short(std::uint32_t* candidates, std::size_t count,
                                      const DivisorTable& table, std::uint16_t* offsets,
                                      std::uint32_t* alive);
#endif

// Whether candidates are as the kernels require: ascending and above 65537.
inline bool candidates_in_order(const std::uint32_t* candidates, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (candidates[i] <= kDivisorCeiling || (i > 0 && candidates[i] <= candidates[i - 1])) {
      return false;
    }
  }
  return true;
}

// Marks the first count candidates alive, in masks of lanes (8 or 16) bits
// each, and zeroes the candidates after them up to a whole vector, so that no
// lane reads stale memory. Returns the vectors. Plain code without intrinsics:
// each vector kernel can inline it whatever its instruction set.
inline std::size_t mark_alive(std::uint32_t* candidates, std::size_t count, std::uint16_t* alive,
                              std::size_t lanes) {
  std::size_t vectors = (count + lanes - 1) / lanes;
  for (std::size_t i = count; i < vectors * lanes; ++i) candidates[i] = 0;
  const auto all = static_cast<std::uint16_t>((1u << lanes) - 1);
  for (std::size_t v = 0; v < vectors; ++v) alive[v] = all;
  if (count % lanes != 0) {
    alive[vectors - 1] = static_cast<std::uint16_t>((1u << (count % lanes)) - 1);
  }
  return vectors;
}

// After divisor index k, when the next re-packing of the lanes is due: often
// while the first divisors still strike many candidates, rarely later.
constexpr std::size_t next_repack(std::size_t k) { return k + (k / 4 > 8 ? k / 4 : 8); }

}  // namespace zorvek
