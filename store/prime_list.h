#pragma once

#include <cstdint>
#include <vector>

#include "primes/known_primes.h"

namespace zorvek {

// The list as a run holds it: its count, its last prime and its first primes
// up to kDivisorCeiling, not the whole list, which stays in the primes file.
// The list is the first prime_count primes in order from 2 on (the import
// proves it), so nothing else is needed to extend it.
struct PrimeList {
  std::uint32_t prime_count = 0;
  std::uint32_t capacity = 0;               // the list never grows beyond it
  std::uint32_t last_prime = 0;             // the prime_count-th prime; 0 for an empty list
  std::vector<std::uint32_t> small_primes;  // the list's primes up to kDivisorCeiling, in order
};

}  // namespace zorvek
