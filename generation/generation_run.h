#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/status.h"
#include "platform/stop_request.h"
#include "primes/block_pipeline.h"
#include "store/list_files.h"
#include "store/prime_list.h"

namespace zorvek {

// How a generation run ended.
enum class RunEnd {
  kTargetReached,
  kCapacityReached,
  kRangeExhausted,  // every prime below 2^32 is in the list
  kFailed,          // status says why (a write failed); the count matches the file
  kInterrupted,     // a stop was requested: the count matches the file
};

// What a run shares with the thread that shows its progress: a class, so
// that the pair it publishes is always read whole.
class RunWatch {
 public:
  explicit RunWatch(const StopRequest* stop = nullptr) : stop_(stop) {}

  // The list's count and last prime, after each prime written.
  void publish(std::uint32_t count, std::uint32_t last_prime) {
    reached_.store(std::uint64_t{count} << 32 | last_prime, std::memory_order_relaxed);
  }
  std::uint32_t count() const { return static_cast<std::uint32_t>(reached().first); }
  // The count and the last prime, as one matching pair.
  std::pair<std::uint32_t, std::uint32_t> reached() const {
    const std::uint64_t both = reached_.load(std::memory_order_relaxed);
    return {static_cast<std::uint32_t>(both >> 32), static_cast<std::uint32_t>(both)};
  }
  // Whether the run is to end after the prime being written.
  bool stop_requested() const { return stop_ != nullptr && stop_->load() != 0; }

 private:
  std::atomic<std::uint64_t> reached_{0};
  const StopRequest* stop_;
};

struct [[nodiscard]] RunResult {
  RunEnd end;
  Status status;  // why it failed (kFailed)
};

// Extends the list until it holds target_count primes, reaches its capacity,
// or the 32-bit range is used up (tested before each candidate, so a target
// not above the count writes nothing), appending each prime found to the
// primes file of files before it is counted: when the run fails (a write
// fails) the file holds exactly the primes counted, and when memory runs
// out (std::bad_alloc is thrown) likewise. With an empty
// list it does nothing. With a watch, the run publishes its progress there
// from its start on, and before each prime it writes it looks for a stop.
// The blocks are decided by pipeline (not yet started) when one is given,
// so that what the run needs can be taken before it; else by one of the
// run's own.
RunResult extend_primes(PrimeList& list, std::uint32_t target_count, ListFiles& files,
                        RunWatch* watch = nullptr, BlockPipeline* pipeline = nullptr);

}  // namespace zorvek
