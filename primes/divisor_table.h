#pragma once

#include <cstdint>
#include <vector>

#include "primes/known_primes.h"

namespace zorvek {

// The odd primes from 7 to 65521 (kPrimesBelow65536 but 2, 3 and 5), prepared for testing
// divisibility by multiplication: c is a multiple of p exactly when
// c * inverse mod 2^32 <= limit, with inverse = p^-1 mod 2^32 and
// limit = (2^32 - 1) / p. Three entries after the end never divide anything
// but 0, so kernels may test divisors in groups of four.
struct DivisorTable {
  std::vector<std::uint32_t> prime;
  std::vector<std::uint32_t> inverse;
  std::vector<std::uint32_t> limit;
  std::vector<std::uint32_t> square;  // prime * prime; UINT32_MAX after the end
  std::size_t size = 0;               // real entries, without the three after the end

  // The same test in 16 bits, for values below 2^16 and primes below 2^15:
  // x is a multiple of p exactly when x * inverse16 mod 2^16 <= limit16.
  std::vector<std::uint16_t> inverse16;
  std::vector<std::uint16_t> limit16;
  std::size_t short_size = 0;  // leading entries usable so, a multiple of four
};

// The table, built once by trial division itself.
const DivisorTable& divisor_table();

}  // namespace zorvek
