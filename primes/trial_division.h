#pragma once

#include <cmath>
#include <cstdint>

namespace zorvek {

// The bound of one test: the square root of candidate plus one, truncated.
inline std::uint32_t sqrt_bound_of(std::uint32_t candidate) {
  return static_cast<std::uint32_t>(std::sqrt(static_cast<double>(candidate)) + 1.0);
}

// Trial division of candidate by the first prime_count known primes in
// ascending order: false at the first that divides it, true once a prime above
// the bound has been tried (or all were). Right when the list holds every
// prime up to the root of candidate. prime_count must not be 0.
bool is_prime(const std::uint32_t* primes, std::uint32_t candidate, std::uint32_t prime_count);

}  // namespace zorvek
