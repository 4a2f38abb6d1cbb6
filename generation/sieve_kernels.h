#pragma once

#include <cstddef>
#include <cstdint>

#include "generation/divisor_table.h"

namespace zorvek {

// Each kernel tests the ascending candidates[0, count) against the divisors
// of table, moves the primes among them, in order, to the front and returns
// how many there are. candidates has room for count rounded up to 16 plus 16,
// alive for (count + 15) / 16 masks; the bytes after count are overwritten.
// All candidates exceed 65537, so none can equal a divisor.
//
// The two vector kernels take the same steps at different widths. Each is
// compiled for its own instruction set alone, so they share no template with
// intrinsics (a shared instantiation could carry AVX-512 code into the path of
// a processor without it), only the plain mark_alive below.
std::size_t sieve_plain(std::uint32_t* candidates, std::size_t count, const DivisorTable& table);
std::size_t sieve_avx2(std::uint32_t* candidates, std::size_t count, const DivisorTable& table,
                       std::uint16_t* alive);
std::size_t sieve_avx512(std::uint32_t* candidates, std::size_t count, const DivisorTable& table,
                         std::uint16_t* alive, std::size_t first_divisor = 0);

// The first table.short_size divisors in 16-bit lanes, twice as many per
// vector: the block is cut into stretches of 2^15 integers, each candidate
// written as stretch start + offset, and offset + (stretch start mod p) stays
// below 2^16. Leaves the survivors, in order, at the front of candidates and
// returns how many there are; sieve_avx512 from divisor table.short_size on
// finishes the work. offsets has room for count + 64 entries, alive for
// count / 32 + 2 masks.
std::size_t sieve_avx512_short(std::uint32_t* candidates, std::size_t count,
                               const DivisorTable& table, std::uint16_t* offsets,
                               std::uint32_t* alive);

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
