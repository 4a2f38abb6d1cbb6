#pragma once

#include <cstdint>
#include <vector>

#include "platform/status.h"
#include "primes/block_kernel.h"
#include "threads/chunks_ahead.h"

namespace zorvek {

// The primes of the blocks of candidates from a first one on, a block at a
// time and in ascending order: decided a few blocks ahead on a second thread
// when decide_ahead is set and one can be had, otherwise each block when it
// is taken. The deciding touches nothing but its own blocks.
class BlockPipeline {
 public:
  // Takes all the memory deciding will need (the blocks' storage, the
  // deciding room and the divisor table, the thread's stack), so that a run
  // can find a lack of it before it begins; throws std::bad_alloc then.
  BlockPipeline(Kernel kernel, bool decide_ahead);

  // Begins deciding with the block that begins at first_candidate (above
  // 65537); once only.
  void start(std::uint64_t first_candidate);

  // The primes of the next block into block; more is false once the 32-bit
  // range is used up. Throws std::bad_alloc when a block decided on this
  // thread runs out of memory.
  void next_block(Chunk& block, bool& more);

 private:
  Kernel kernel_;
  std::uint64_t candidate_ = 0;  // used by the deciding side alone
  BlockScratch scratch_;         // likewise
  ChunksAhead blocks_;           // last, so that its maker stops before what it uses goes
};

}  // namespace zorvek
