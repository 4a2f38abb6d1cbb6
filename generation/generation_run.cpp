#include "generation/generation_run.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "generation/prime_search.h"
#include "store/prime_array.h"

namespace zorvek {

RunResult extend_primes(std::span<std::uint32_t> primes, std::uint32_t& prime_count,
                        std::uint32_t capacity, std::uint32_t target_count,
                        PrimeOutput& prime_output) {
  assert(prime_count <= primes.size());
  if (prime_count == 0) return {RunEnd::kTargetReached, {}};
  Status write_status;
  SearchEnd end;
  try {
    end = search_primes(
        primes, prime_count, std::min(capacity, target_count),
        [&](std::uint32_t prime) {
          write_status = append_prime(prime_output, prime);
          return write_status.ok();
        },
        /*decide_ahead=*/true);
  } catch (const std::bad_alloc&) {
    return {RunEnd::kOutOfMemory, {}};
  }
  if (end == SearchEnd::kStopped) return {RunEnd::kFailed, write_status};
  if (prime_count >= target_count) return {RunEnd::kTargetReached, {}};
  // With the last prime below 2^32 in the list, a larger capacity would not help.
  if (primes[prime_count - 1] == kLargestPrime32) return {RunEnd::kRangeExhausted, {}};
  if (prime_count >= capacity || prime_count >= primes.size()) {
    return {RunEnd::kCapacityReached, {}};
  }
  return {RunEnd::kRangeExhausted, {}};
}

}  // namespace zorvek
