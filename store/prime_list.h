#pragma once

#include <cstdint>
#include <vector>

namespace zorvek {

// There are exactly this many primes below 2^32; no list can hold more.
inline constexpr std::uint32_t kPrimesBelow2To32 = 203280221;

// The largest prime below 2^32, the last one a list can ever reach.
inline constexpr std::uint32_t kLargestPrime32 = 4294967291u;

// The first prime above 65535. Every composite below 2^32 has a prime
// factor below it, so the list's primes up to it are all that trial
// division of a 32-bit candidate ever needs.
inline constexpr std::uint32_t kDivisorCeiling = 65537;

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
