#pragma once

#include <cstddef>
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

// Gives the array's memory back to the system.
struct PrimeArrayRelease {
  std::size_t bytes = 0;
  void operator()(std::uint32_t* entries) const;
};

using PrimeArray = std::unique_ptr<std::uint32_t[], PrimeArrayRelease>;

// Allocates the prime array for capacity entries (at most array_entries(capacity)).
// The memory is reserved, not touched: only pages that are filled cost memory,
// so a large capacity costs nothing up front. Returns null when the address
// space cannot be had.
PrimeArray allocate_prime_array(std::uint32_t capacity);

}  // namespace zorvek
