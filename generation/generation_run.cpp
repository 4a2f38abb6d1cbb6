/*
 * Runs a prime search that writes each prime to the primes file before the list counts it. It then
 * turns the way the search ended into a RunEnd, so a failed or interrupted run leaves the count
 * matching the file.
 */
#include "generation/generation_run.h"

#include <algorithm>

#include "generation/prime_search.h"

namespace zorvek {
RunResult extend_primes(PrimeList& list, std::uint32_t target_count, ListFiles& files,
                        RunWatch* watch, BlockPipeline* pipeline) {
  // search_primes needs at least one prime, so an empty list ends here with the files untouched.
  if (list.prime_count == 0) return {RunEnd::kTargetReached, {}};
  if (watch != nullptr) watch->publish(list.prime_count, list.last_prime);
  Status write_status;
  bool interrupted = false;
  const SearchEnd end = search_primes(
      list, std::min(list.capacity, target_count),
      [&](std::uint32_t prime) {
        // The stop is checked before writing, so the declined prime is neither written nor
        // counted.
        if (watch != nullptr && watch->stop_requested()) {
          interrupted = true;
          return false;
        }
        write_status = append_prime(files, prime);
        if (!write_status.ok()) return false;
        // The count is given as count + 1 because take() only increments the list after accept
        // returns true.
        if (watch != nullptr) watch->publish(list.prime_count + 1, prime);
        return true;
      },
      pipeline, /*decide_ahead=*/true);
  if (interrupted) return {RunEnd::kInterrupted, {}};
  if (end == SearchEnd::kStopped) return {RunEnd::kFailed, write_status};
  if (list.prime_count >= target_count) return {RunEnd::kTargetReached, {}};
  // With the last prime below 2^32 in the list, a larger capacity would not help.
  if (list.last_prime == kLargestPrime32) return {RunEnd::kRangeExhausted, {}};
  if (list.prime_count >= list.capacity) return {RunEnd::kCapacityReached, {}};
  // The only case left is a search that exhausted the 32-bit range below both limits.
  return {RunEnd::kRangeExhausted, {}};
}

}  // namespace zorvek
