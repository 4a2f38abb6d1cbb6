#include "generation/block_pipeline.h"

namespace zorvek {
namespace {

// Blocks decided in a burst ahead of the writer: long bursts keep the second
// thread away most of the time (its mere life makes the writer's every
// system call dearer), and 64 blocks of primes are some 1.5 MB at most.
constexpr std::size_t kBlocksAhead = 64;

}  // namespace

void BlockPipeline::start(Kernel kernel, std::uint64_t first_candidate, bool decide_ahead) {
  kernel_ = kernel;
  candidate_ = first_candidate;
  blocks_.start(
      [this](Chunk& block) {
        block.clear();
        const std::uint64_t last = block_last(candidate_);
        decide_block(kernel_, candidate_, last, block);
        candidate_ = last + 1;
        return candidate_ <= UINT32_MAX;
      },
      kBlocksAhead, decide_ahead, ChunksAhead::Pace::kBursts);
}

Status BlockPipeline::next_block(Chunk& block, bool& more) { return blocks_.take(block, more); }

}  // namespace zorvek
