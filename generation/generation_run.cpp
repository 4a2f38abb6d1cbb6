#include "generation/generation_run.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "generation/prime_search.h"
#include "store/prime_array.h"

namespace zorvek {

RunResult extend_primes(std::span<std::uint32_t> primes, std::uint32_t& prime_count,
                        std::uint32_t capacity, std::uint32_t target_count,
                        PrimeOutput& prime_output, RunWatch* watch) {
  assert(prime_count <= primes.size());
  if (prime_count == 0) return {RunEnd::kTargetReached, {}};
  auto publish = [&](std::uint32_t count, std::uint32_t last) {
    if (watch != nullptr)
      watch->reached.store(std::uint64_t{count} << 32 | last, std::memory_order_relaxed);
  };
  publish(prime_count, primes[prime_count - 1]);
  Status write_status;
  bool interrupted = false;
  SearchEnd end;
  try {
    end = search_primes(
        primes, prime_count, std::min(capacity, target_count),
        [&](std::uint32_t prime) {
          if (watch != nullptr && watch->stop != nullptr && watch->stop->load() != 0) {
            interrupted = true;
            return false;
          }
          write_status = append_prime(prime_output, prime);
          if (write_status.ok()) publish(prime_count + 1, prime);
          return write_status.ok();
        },
        /*decide_ahead=*/true);
  } catch (const std::bad_alloc&) {
    return {RunEnd::kOutOfMemory, {}};
  }
  if (interrupted) return {RunEnd::kInterrupted, {}};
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
