#pragma once

#include <cstdint>
#include <memory>

namespace zorvek {

// There are exactly this many primes below 2^32; no list can usefully hold more.
inline constexpr std::uint32_t kPrimesBelow2To32 = 203280221;

// The largest prime below 2^32, the last one a list can ever reach.
inline constexpr std::uint32_t kLargestPrime32 = 4294967291u;

// Entries actually allocated for a capacity: never more than the primes there are.
constexpr std::uint32_t array_entries(std::uint32_t capacity) {
  return capacity < kPrimesBelow2To32 ? capacity : kPrimesBelow2To32;
}

// Allocates the prime array for capacity entries (at most array_entries(capacity)).
// The memory is left untouched, so pages that are never filled cost nothing.
// Returns null when the memory cannot be had.
std::unique_ptr<std::uint32_t[]> allocate_prime_array(std::uint32_t capacity);

}  // namespace zorvek
