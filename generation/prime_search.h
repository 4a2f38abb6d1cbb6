#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/status.h"
#include "primes/block_kernel.h"
#include "primes/block_pipeline.h"
#include "primes/trial_division.h"
#include "store/prime_list.h"

namespace zorvek {

// Why a search for the next primes ended.
enum class SearchEnd {
  kLimitReached,    // the list's count reached the limit
  kRangeExhausted,  // 4294967295 was the last candidate
  kStopped,         // the caller declined a prime
};

// Tries every integer after the list's last prime in ascending order and
// decides each by trial division against the list as it grows. For each prime
// it calls accept(prime): true takes it into the list (count, last prime,
// and the small primes while they are up to kDivisorCeiling); false ends the
// search without it. Needs a list of at least one prime.
//
// Candidates up to kDivisorCeiling are decided one at a time by the list's
// own small primes, the rest a block at a time by the active kernel, with
// the same results: the list must be the first primes in order, as the
// import proves it to be. The blocks come from pipeline, which must not
// have been started; without one the search makes its own when the blocks
// begin, with decide_ahead for it. With a second thread deciding the blocks
// while this one takes their primes, the primes, their order and the calls
// of accept are the same. Throws std::bad_alloc when memory runs out.
template <typename Accept>
SearchEnd search_primes(PrimeList& list, std::uint32_t limit, Accept&& accept,
                        BlockPipeline* pipeline, bool decide_ahead = false) {
  assert(list.prime_count >= 1 && list.last_prime >= 2);
  if (list.prime_count >= limit) return SearchEnd::kLimitReached;
  auto take = [&](std::uint32_t prime) {
    ++list.prime_count;
    list.last_prime = prime;
  };
  // 64 bits, so the range ends after 4294967295 instead of wrapping to 0.
  std::uint64_t candidate = std::uint64_t{list.last_prime} + 1;
  while (list.prime_count < limit && candidate <= kDivisorCeiling) {
    const auto value = static_cast<std::uint32_t>(candidate++);
    if (!is_prime(list.small_primes.data(), value,
                  static_cast<std::uint32_t>(list.small_primes.size()))) {
      continue;
    }
    if (!accept(value)) return SearchEnd::kStopped;
    list.small_primes.push_back(value);
    take(value);
  }
  if (list.prime_count >= limit) return SearchEnd::kLimitReached;
  if (candidate > UINT32_MAX) return SearchEnd::kRangeExhausted;

  std::optional<BlockPipeline> own;
  if (pipeline == nullptr) pipeline = &own.emplace(active_kernel(), decide_ahead);
  pipeline->start(candidate);
  Chunk block;
  for (bool more = true; more;) {
    pipeline->next_block(block, more);
    for (std::uint32_t prime : block) {
      if (!accept(prime)) return SearchEnd::kStopped;
      take(prime);
      if (list.prime_count >= limit) return SearchEnd::kLimitReached;
    }
  }
  return SearchEnd::kRangeExhausted;
}

// As above, with a pipeline of the search's own.
template <typename Accept>
SearchEnd search_primes(PrimeList& list, std::uint32_t limit, Accept&& accept,
                        bool decide_ahead = false) {
  return search_primes(list, limit, std::forward<Accept>(accept), nullptr, decide_ahead);
}

}  // namespace zorvek
