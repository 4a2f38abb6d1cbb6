#pragma once

#include <cstdint>

#include "generation/trial_division.h"

namespace zorvek {

// Why a search for the next primes ended.
enum class SearchEnd {
  kLimitReached,    // prime_count reached the limit
  kRangeExhausted,  // 4294967295 was the last candidate
  kStopped,         // the caller declined a prime
};

// Tries every integer after the largest known prime in ascending order and
// decides each by trial division against the list as it grows. For each prime
// it calls accept(prime): true stores it at primes[prime_count] and counts it;
// false ends the search without storing it. Needs prime_count >= 1.
template <typename Accept>
SearchEnd search_primes(std::uint32_t* primes, std::uint32_t& prime_count, std::uint32_t limit,
                        Accept&& accept) {
  // 64 bits, so the range ends after 4294967295 instead of wrapping to 0.
  std::uint64_t candidate = std::uint64_t{primes[prime_count - 1]} + 1;
  for (; prime_count < limit; ++candidate) {
    if (candidate > UINT32_MAX) return SearchEnd::kRangeExhausted;
    auto value = static_cast<std::uint32_t>(candidate);
    if (!is_prime(primes, value, prime_count)) continue;
    if (!accept(value)) return SearchEnd::kStopped;
    primes[prime_count++] = value;
  }
  return SearchEnd::kLimitReached;
}

}  // namespace zorvek
