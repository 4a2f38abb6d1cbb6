#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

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

// The prime array: its memory and how many entries it really has. Every
// write into it is bounded by entries().size(), whatever the capacity says.
struct PrimeArray {
  std::unique_ptr<std::uint32_t[], PrimeArrayRelease> memory;
  std::size_t length = 0;

  std::span<std::uint32_t> entries() const { return {memory.get(), length}; }
  explicit operator bool() const { return memory != nullptr; }
};

// Allocates the prime array with array_entries(capacity) entries. The memory
// is reserved, not touched: only pages that are filled cost memory, so a large
// capacity costs nothing up front. Returns an empty array when the address
// space cannot be had.
PrimeArray allocate_prime_array(std::uint32_t capacity);

}  // namespace zorvek
