#include "primes/chunks_ahead.h"

#include <new>

namespace zorvek {

ChunksAhead::ChunksAhead(Make make, std::size_t depth, std::size_t chunk_capacity, Pace pace,
                         bool in_parallel)
    : make_(std::move(make)), depth_(depth > 0 ? depth : 1), pace_(pace) {
  // At most depth_ made and waiting, one being made, one with the taker.
  ready_.resize(depth_);
  spare_.resize(depth_ + 2);
  for (Chunk& chunk : spare_) chunk.reserve(chunk_capacity);
  if (in_parallel) {
    worker_ = std::make_unique<Worker>();
    threaded_ = true;
  }
}

void ChunksAhead::start() {
  bool threaded = false;
  {
    std::lock_guard lock(mutex_);
    threaded = threaded_;
  }
  if (threaded) launch();
}

Chunk ChunksAhead::spare_chunk() {
  Chunk chunk;
  if (!spare_.empty()) {
    chunk = std::move(spare_.back());
    spare_.pop_back();
  }
  return chunk;
}

bool ChunksAhead::launch() {
  worker_->join();  // the burst before has ended already: only joined
  {
    std::lock_guard lock(mutex_);
    making_ = true;
  }
  if (worker_->start([this] { make_ahead(); })) return true;
  std::lock_guard lock(mutex_);
  making_ = false;
  threaded_ = false;
  changed_.notify_all();
  return false;
}

void ChunksAhead::make_ahead() {
  for (;;) {
    Chunk chunk;
    {
      std::unique_lock lock(mutex_);
      if (pace_ == Pace::kSteady) {
        changed_.wait(lock, [&] { return stopping_ || ready_count_ < depth_; });
      }
      // Enough waiting (in bursts: this burst ends, and its thread with it).
      if (stopping_ || ready_count_ >= depth_) {
        making_ = false;
        changed_.notify_all();
        return;
      }
      chunk = spare_chunk();
    }
    bool more = false;
    bool made = true;
    try {
      more = make_(chunk);
    } catch (const std::bad_alloc&) {
      made = false;
    }
    std::lock_guard lock(mutex_);
    if (!made) {
      // The taker makes the rest, in storage it has: this thread gives up.
      spare_.push_back(std::move(chunk));
      threaded_ = false;
      making_ = false;
      changed_.notify_all();
      return;
    }
    ready_[(ready_first_ + ready_count_++) % depth_] = std::move(chunk);
    finished_ = !more;
    if (finished_) making_ = false;
    changed_.notify_all();
    if (finished_) return;
  }
}

Status ChunksAhead::take(Chunk& chunk, bool& more) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (ready_count_ > 0) {
      // The pool has room for it: spare_ never holds more than it was made with.
      if (chunk.capacity() > 0) spare_.push_back(std::move(chunk));
      chunk = std::move(ready_[ready_first_]);
      ready_first_ = (ready_first_ + 1) % depth_;
      --ready_count_;
      more = true;
      changed_.notify_all();  // room for a steady maker
      // Half of them taken: the next burst begins.
      const bool restart = threaded_ && !making_ && !finished_ && ready_count_ <= depth_ / 2;
      lock.unlock();
      if (restart) launch();
      return {};
    }
    if (finished_) {
      chunk.clear();
      more = false;
      return {};
    }
    if (!making_) {
      if (threaded_) {
        lock.unlock();
        if (launch()) {
          lock.lock();
          continue;
        }
        lock.lock();
      }
      // No thread: the chunk is made here and now, in storage of the pool.
      if (chunk.capacity() == 0) chunk = spare_chunk();
      lock.unlock();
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
  if (worker_) worker_->join();
}

}  // namespace zorvek
