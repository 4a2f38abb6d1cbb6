#include "generation/block_pipeline.h"

#include <exception>

namespace zorvek {
namespace {

// Enough to keep the writer busy while a block is decided, small enough to stay in cache.
constexpr std::size_t kBlocksAhead = 4;

void decide_blocks(BlockPipeline& pipeline, Kernel kernel, std::uint64_t candidate) {
  while (candidate <= UINT32_MAX) {
    std::uint64_t last = block_last(candidate);
    std::vector<std::uint32_t> block;
    decide_block(kernel, candidate, last, block);
    candidate = last + 1;

    std::unique_lock lock(pipeline.mutex);
    pipeline.changed.wait(
        lock, [&] { return pipeline.stopping || pipeline.ready.size() < kBlocksAhead; });
    if (pipeline.stopping) return;
    pipeline.ready.push_back(std::move(block));
    pipeline.exhausted = candidate > UINT32_MAX;
    pipeline.changed.notify_all();
  }
}

// The deciding thread: nothing may escape it.
void decide_ahead(BlockPipeline& pipeline, Kernel kernel, std::uint64_t candidate) {
  try {
    decide_blocks(pipeline, kernel, candidate);
  } catch (...) {
    std::lock_guard lock(pipeline.mutex);
    pipeline.failure = std::current_exception();
    pipeline.changed.notify_all();
  }
}

}  // namespace

BlockPipeline::~BlockPipeline() {
  if (!decider.joinable()) return;
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  decider.join();
}

bool start_pipeline(BlockPipeline& pipeline, Kernel kernel, std::uint64_t first_candidate) {
  try {
    pipeline.decider = std::thread(decide_ahead, std::ref(pipeline), kernel, first_candidate);
  } catch (const std::exception&) {
    return false;  // out of threads or memory for one
  }
  return true;
}

bool next_block(BlockPipeline& pipeline, std::vector<std::uint32_t>& block) {
  std::unique_lock lock(pipeline.mutex);
  pipeline.changed.wait(
      lock, [&] { return !pipeline.ready.empty() || pipeline.exhausted || pipeline.failure; });
  if (pipeline.ready.empty()) {
    if (pipeline.failure) std::rethrow_exception(pipeline.failure);
    return false;
  }
  block = std::move(pipeline.ready.front());
  pipeline.ready.pop_front();
  pipeline.changed.notify_all();
  return true;
}

}  // namespace zorvek
