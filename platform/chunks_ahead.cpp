#include "platform/chunks_ahead.h"

#include <new>

namespace zorvek {

void ChunksAhead::start(Make make, std::size_t depth, bool in_parallel) {
  make_ = std::move(make);
  depth_ = depth > 0 ? depth : 1;
  finished_ = false;
  stopping_ = false;
  failure_ = {};
  if (in_parallel) worker_.start([this](std::stop_token stop) { make_ahead(std::move(stop)); });
}

void ChunksAhead::make_ahead(std::stop_token stop) {
  for (bool more = true; more;) {
    std::vector<std::uint32_t> chunk;
    {
      std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        chunk = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    try {
      chunk.clear();
      more = make_(chunk);
    } catch (const std::bad_alloc&) {
      std::lock_guard lock(mutex_);
      failure_ = Status::system(Code::kOutOfMemory, Operation::kNone, {});
      changed_.notify_all();
      return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || ready_.size() < depth_; });
    if (stopping_ || stop.stop_requested()) return;
    ready_.push_back(std::move(chunk));
    finished_ = !more;
    changed_.notify_all();
  }
}

Status ChunksAhead::take(std::vector<std::uint32_t>& chunk, bool& more) {
  if (!worker_.started()) {
    // No thread: the chunk is made here and now.
    if (finished_) {
      chunk.clear();
      more = false;
      return {};
    }
    chunk.clear();
    try {
      finished_ = !make_(chunk);
    } catch (const std::bad_alloc&) {
      return Status::system(Code::kOutOfMemory, Operation::kNone, {});
    }
    more = true;
    return {};
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !ready_.empty() || finished_ || !failure_.ok(); });
  if (ready_.empty()) {
    chunk.clear();
    more = false;
    return failure_;
  }
  if (chunk.capacity() > 0) {
    try {
      spare_.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
      // The storage is simply not used again.
    }
  }
  chunk = std::move(ready_.front());
  ready_.pop_front();
  more = true;
  changed_.notify_all();
  return {};
}

void ChunksAhead::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.finish();
}

}  // namespace zorvek
