#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

#include "generation/block_kernel.h"
#include "generation/block_pipeline.h"
#include "generation/divisor_table.h"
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
// false ends the search without storing it. The limit is also bounded by the
// array's length. Needs 1 <= prime_count <= primes.size().
//
// Candidates up to 65537 are decided one at a time by the list itself, the
// rest a block at a time by the active kernel, with the same results: the
// list must be the first primes in order, as the import proves it to be.
// With decide_ahead, a second thread decides the blocks while this one takes
// their primes; the primes, their order and the calls of accept are the same.
template <typename Accept>
SearchEnd search_primes(std::span<std::uint32_t> primes, std::uint32_t& prime_count,
                        std::uint32_t limit, Accept&& accept, bool decide_ahead = false) {
  assert(prime_count >= 1 && prime_count <= primes.size());
  // Whatever the caller's limit, no prime is stored past the array's end.
  limit = static_cast<std::uint32_t>(std::min<std::size_t>(limit, primes.size()));
  if (prime_count >= limit) return SearchEnd::kLimitReached;
  // 64 bits, so the range ends after 4294967295 instead of wrapping to 0.
  std::uint64_t candidate = std::uint64_t{primes[prime_count - 1]} + 1;
  while (prime_count < limit && candidate <= kDivisorCeiling) {
    auto value = static_cast<std::uint32_t>(candidate++);
    if (!is_prime(primes.data(), value, prime_count)) continue;
    if (!accept(value)) return SearchEnd::kStopped;
    primes[prime_count++] = value;
  }

  if (prime_count >= limit) return SearchEnd::kLimitReached;
  const Kernel kernel = active_kernel();
  BlockPipeline pipeline;
  if (decide_ahead) decide_ahead = start_pipeline(pipeline, kernel, candidate);
  // The primes of the next block; false once the 32-bit range is used up.
  auto take_block = [&](std::vector<std::uint32_t>& block) {
    if (decide_ahead) return next_block(pipeline, block);
    if (candidate > UINT32_MAX) return false;
    std::uint64_t last = block_last(candidate);
    block.clear();
    decide_block(kernel, candidate, last, block);
    candidate = last + 1;
    return true;
  };
  std::vector<std::uint32_t> block;
  while (take_block(block)) {
    for (std::uint32_t prime : block) {
      if (!accept(prime)) return SearchEnd::kStopped;
      primes[prime_count++] = prime;
      if (prime_count >= limit) return SearchEnd::kLimitReached;
    }
  }
  return SearchEnd::kRangeExhausted;
}

}  // namespace zorvek
