#include "primes/block_pipeline.h"

namespace zorvek {
namespace {

// Blocks decided in a burst ahead of the writer: long bursts keep the second
// thread away most of the time (its mere life makes the writer's every
// system call dearer); the storage of 66 blocks is some 3 MB.
constexpr std::size_t kBlocksAhead = 64;

// Room for the primes of a block: the first block above 65537 has the most,
// 11161. A block with more would grow its storage.
constexpr std::size_t kBlockPrimes = 11264;

}  // namespace

BlockPipeline::BlockPipeline(Kernel kernel, bool decide_ahead)
    : kernel_(kernel),
      blocks_(
          [this](Chunk& block) {
            block.clear();
            const std::uint64_t last = block_last(candidate_);
            decide_block(kernel_, candidate_, last, scratch_, block);
            candidate_ = last + 1;
            return candidate_ <= UINT32_MAX;
          },
          kBlocksAhead, kBlockPrimes, ChunksAhead::Pace::kBursts, decide_ahead) {}

void BlockPipeline::start(std::uint64_t first_candidate) {
  candidate_ = first_candidate;
  blocks_.start();
}

void BlockPipeline::next_block(Chunk& block, bool& more) { blocks_.take(block, more); }

}  // namespace zorvek
