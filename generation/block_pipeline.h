#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "generation/block_kernel.h"

namespace zorvek {

// Decides blocks of candidates on a second thread, a few blocks ahead of the
// thread that writes their primes, and hands them over in ascending order.
// The deciding thread touches nothing but its own blocks and the queue.
struct BlockPipeline {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<std::uint32_t>> ready;
  bool stopping = false;       // the consumer wants no more blocks
  bool exhausted = false;      // the last block of the 32-bit range is in ready
  std::exception_ptr failure;  // what stopped the deciding thread (out of memory)
  std::thread decider;

  BlockPipeline() = default;
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;
  ~BlockPipeline();  // stops the deciding thread and waits for it
};

// Starts deciding blocks from first_candidate (above 65537) on. Returns false,
// with nothing started, when no second thread can be had; the caller then
// decides the blocks itself.
bool start_pipeline(BlockPipeline& pipeline, Kernel kernel, std::uint64_t first_candidate);

// Takes the primes of the next block; false once the 32-bit range is used up.
// When the deciding thread failed, rethrows its failure (std::bad_alloc)
// once the blocks decided before it are taken.
bool next_block(BlockPipeline& pipeline, std::vector<std::uint32_t>& block);

}  // namespace zorvek
