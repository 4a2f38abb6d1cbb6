#include "primes/trial_division.h"

#include <cassert>

namespace zorvek {

bool is_prime(const std::uint32_t* primes, std::uint32_t candidate, std::uint32_t prime_count) {
  assert(prime_count > 0);
  std::uint32_t sqrt_bound = sqrt_bound_of(candidate);
  for (std::uint32_t i = 0; i < prime_count; ++i) {
    std::uint32_t p = primes[i];
    if (candidate % p == 0) return false;
    // Tried as a divisor first, then compared: the first prime above the bound is still tried.
    if (p > sqrt_bound) return true;
  }
  return true;
}

}  // namespace zorvek
