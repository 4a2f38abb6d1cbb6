#include "generation/block_pipeline.h"

namespace zorvek {
namespace {

// Enough to keep the writer busy while a block is decided, small enough to stay in cache.
constexpr std::size_t kBlocksAhead = 4;

}  // namespace

void BlockPipeline::start(Kernel kernel, std::uint64_t first_candidate, bool decide_ahead) {
  kernel_ = kernel;
  candidate_ = first_candidate;
  blocks_.start(
      [this](std::vector<std::uint32_t>& block) {
        const std::uint64_t last = block_last(candidate_);
        decide_block(kernel_, candidate_, last, block);
        candidate_ = last + 1;
        return candidate_ <= UINT32_MAX;
      },
      kBlocksAhead, decide_ahead);
}

Status BlockPipeline::next_block(std::vector<std::uint32_t>& block, bool& more) {
  return blocks_.take(block, more);
}

}  // namespace zorvek
