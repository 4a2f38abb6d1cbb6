/*
 * Tests each candidate alone against the divisors whose square is at most it, stopping at the
 * first that divides; the survivors move, in order, to the front.
 */
#include <cassert>

#include "primes/division_kernels.h"

namespace zorvek {

std::size_t trial_divide_plain(std::uint32_t* candidates, std::size_t count,
                               const DivisorTable& table) {
  assert(candidates_in_order(candidates, count));
  std::size_t primes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t candidate = candidates[i];
    bool prime = true;
    for (std::size_t k = 0; k < table.size && table.square[k] <= candidate; ++k) {
      if (candidate * table.inverse[k] <= table.limit[k]) {
        prime = false;
        break;
      }
    }
    // primes never exceeds i, so this overwrites only slots already read.
    if (prime) candidates[primes++] = candidate;
  }
  return primes;
}

}  // namespace zorvek
