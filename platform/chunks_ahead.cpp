#include "platform/chunks_ahead.h"

#include <new>

namespace zorvek {

void ChunksAhead::start(Make make, std::size_t depth, bool in_parallel, Pace pace) {
  make_ = std::move(make);
  pace_ = pace;
  depth_ = depth > 0 ? depth : 1;
  finished_ = false;
  stopping_ = false;
  making_ = false;
  failure_ = {};
  threaded_ = in_parallel;
  if (threaded_) launch();
}

bool ChunksAhead::launch() {
  worker_.finish();  // the maker before has ended already: only joined
  {
    std::lock_guard lock(mutex_);
    making_ = true;
  }
  if (worker_.start([this](std::stop_token) { make_ahead(); })) return true;
  std::lock_guard lock(mutex_);
  making_ = false;
  threaded_ = false;
  return false;
}

void ChunksAhead::make_ahead() {
  for (;;) {
    Chunk chunk;
    {
      std::unique_lock lock(mutex_);
      if (pace_ == Pace::kSteady) {
        changed_.wait(lock, [&] { return stopping_ || ready_.size() < depth_; });
      }
      // Enough waiting (in bursts: this burst ends, and its thread with it).
      if (stopping_ || ready_.size() >= depth_) {
        making_ = false;
        changed_.notify_all();
        return;
      }
      if (!spare_.empty()) {
        chunk = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    bool more = false;
    try {
      more = make_(chunk);
    } catch (const std::bad_alloc&) {
      std::lock_guard lock(mutex_);
      failure_ = Status(Code::kOutOfMemory);
      making_ = false;
      changed_.notify_all();
      return;
    }
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(chunk));
    finished_ = !more;
    if (finished_) making_ = false;
    changed_.notify_all();
    if (finished_) return;
  }
}

Status ChunksAhead::take(Chunk& chunk, bool& more) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!ready_.empty()) {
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
      changed_.notify_all();  // room for a steady maker
      // Half of them taken: the next burst begins.
      const bool restart =
          threaded_ && !making_ && !finished_ && failure_.ok() && ready_.size() <= depth_ / 2;
      lock.unlock();
      if (restart) launch();
      return {};
    }
    if (!failure_.ok() || finished_) {
      chunk.clear();
      more = false;
      return failure_;
    }
    if (!making_) {
      lock.unlock();
      if (threaded_ && launch()) {
        lock.lock();
        continue;
      }
      // No thread: the chunk is made here and now, in the storage of the last.
      bool made_more = false;
      try {
        made_more = make_(chunk);
      } catch (const std::bad_alloc&) {
        return Status(Code::kOutOfMemory);
      }
      lock.lock();
      finished_ = !made_more;
      more = true;
      return {};
    }
    changed_.wait(lock);
  }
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
