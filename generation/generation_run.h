#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "platform/status.h"
#include "store/prime_output.h"

namespace zorvek {

// How a generation run ended.
enum class RunEnd {
  kTargetReached,
  kCapacityReached,
  kRangeExhausted,  // every prime below 2^32 is in the list
  kFailed,          // a write failed: status says why; prime_count matches the file
  kOutOfMemory,     // memory ran out: prime_count matches the file
  kInterrupted,     // a stop was requested: prime_count matches the file
};

// What a run shares with other threads while it goes.
struct RunWatch {
  // The list's count in the high 32 bits, its last prime in the low ones:
  // stored after each prime written, so a reader sees a matching pair.
  std::atomic<std::uint64_t> reached{0};
  // Once non-zero, the run ends after the prime being written.
  const std::atomic<int>* stop = nullptr;
};

struct RunResult {
  RunEnd end;
  Status status;
};

// Extends the list until it holds target_count primes, the capacity or the
// end of the array is reached, or the 32-bit range is used up (tested before
// each candidate, so a target not above prime_count writes nothing). A full
// array ends the run as the capacity does. Each prime found is written to
// prime_output before it is counted, so when the run fails (a write fails, or
// memory runs out) the file holds exactly the primes counted. Running out of
// memory allocates nothing more on the way out. With prime_count 0 it does
// nothing. With a watch, the run publishes its progress there from its start
// on, and before each prime it writes it looks at the stop flag.
// Requires prime_count <= primes.size().
RunResult extend_primes(std::span<std::uint32_t> primes, std::uint32_t& prime_count,
                        std::uint32_t capacity, std::uint32_t target_count,
                        PrimeOutput& prime_output, RunWatch* watch = nullptr);

}  // namespace zorvek
