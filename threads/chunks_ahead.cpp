#include "threads/chunks_ahead.h"

#include <exception>

namespace zorvek {

ChunksAhead::ChunksAhead(Make make, std::size_t depth, std::size_t chunk_capacity, Pace pace,
                         bool in_parallel)
    : make_(std::move(make)), depth_(depth > 0 ? depth : 1), pace_(pace) {
  MutexLock lock(worker_.mutex());
  // At most depth_ made and waiting, one being made, one with the taker.
  ready_.resize(depth_);
  spare_.resize(depth_ + 2);
  for (Chunk& chunk : spare_) chunk.reserve(chunk_capacity);
  threaded_ = in_parallel;
}

void ChunksAhead::start() {
  bool threaded = false;
  {
    MutexLock lock(worker_.mutex());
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
  worker_.join();  // the burst before has ended already: only joined
  {
    MutexLock lock(worker_.mutex());
    making_ = true;
  }
  if (worker_.start([this] { make_ahead(); })) return true;
  MutexLock lock(worker_.mutex());
  making_ = false;
  threaded_ = false;
  worker_.notify_all();
  return false;
}

void ChunksAhead::make_ahead() {
  // Left by an exception (memory ran out where a chunk outgrew its storage):
  // the taker makes the rest, in storage it has, and this thread gives up.
  struct HandOver {
    ChunksAhead& chunks;
    Chunk& chunk;
    ~HandOver() {
      if (std::uncaught_exceptions() == 0) return;
      MutexLock lock(chunks.worker_.mutex());
      chunks.spare_.push_back(std::move(chunk));
      chunks.threaded_ = false;
      chunks.making_ = false;
      chunks.worker_.notify_all();
    }
  };
  for (;;) {
    Chunk chunk;
    {
      MutexLock lock(worker_.mutex());
      if (pace_ == Pace::kSteady) {
        while (!worker_.stop_requested() && ready_count_ >= depth_) worker_.wait();
      }
      // Enough waiting (in bursts: this burst ends, and its thread with it).
      if (worker_.stop_requested() || ready_count_ >= depth_) {
        making_ = false;
        worker_.notify_all();
        return;
      }
      chunk = spare_chunk();
    }
    HandOver hand_over{*this, chunk};
    const bool more = make_(chunk);
    MutexLock lock(worker_.mutex());
    ready_[(ready_first_ + ready_count_++) % depth_] = std::move(chunk);
    finished_ = !more;
    if (finished_) making_ = false;
    worker_.notify_all();
    if (finished_) return;
  }
}

void ChunksAhead::take(Chunk& chunk, bool& more) {
  bool taken = false;
  bool restart = false;
  {
    MutexLock lock(worker_.mutex());
    for (;;) {
      if (ready_count_ > 0) {
        // The pool has room for it: spare_ never holds more than it was made with.
        if (chunk.capacity() > 0) spare_.push_back(std::move(chunk));
        chunk = std::move(ready_[ready_first_]);
        ready_first_ = (ready_first_ + 1) % depth_;
        --ready_count_;
        taken = true;
        worker_.notify_all();  // room for a steady maker
        // Half of them taken: the next burst begins.
        restart = threaded_ && !making_ && !finished_ && ready_count_ <= depth_ / 2;
        break;
      }
      if (finished_) {
        chunk.clear();
        more = false;
        return;
      }
      if (!making_) break;
      worker_.wait();
    }
  }
  if (taken) {
    more = true;
    if (restart) launch();
    return;
  }
  // Nothing ready and nothing being made: a burst, or the chunk made here.
  bool threaded = false;
  {
    MutexLock lock(worker_.mutex());
    threaded = threaded_;
  }
  if (threaded && launch()) {
    take(chunk, more);
    return;
  }
  {
    MutexLock lock(worker_.mutex());
    // No thread: the chunk is made here and now, in storage of the pool.
    if (chunk.capacity() == 0) chunk = spare_chunk();
  }
  const bool made_more = make_(chunk);
  MutexLock lock(worker_.mutex());
  finished_ = !made_more;
  more = true;
}

}  // namespace zorvek
