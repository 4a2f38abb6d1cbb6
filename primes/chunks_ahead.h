#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/status.h"
#include "platform/worker.h"

namespace zorvek {

// Allocates as std::allocator, but leaves the elements a resize adds
// uninitialised: the values are written right after, and zeroing a chunk of
// a quarter MiB first would cost as much as filling it.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    if constexpr (sizeof...(Arguments) == 0) {
      ::new (static_cast<void*>(place)) U;
    } else {
      ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
  }
};

// A chunk of values.
using Chunk = std::vector<std::uint32_t, UninitializedAllocator<std::uint32_t>>;

// Values made in order, a chunk at a time, ahead of the one who takes them:
// on a thread of its own when one can be had, so that making and using run
// side by side; otherwise each chunk is made when it is taken. Chunks are
// handed out in the order they were made, and their storage is used again.
// The maker works steadily or in bursts: in bursts its thread ends once
// depth chunks wait, and a new one starts when half of them are taken. A
// second thread that lives only while it makes costs the taker nothing the
// rest of the time (while a process has threads, each system call of every
// thread is dearer), which matters to a taker that makes a call per value.
//
// Everything the making needs is taken when a ChunksAhead is made: the
// storage of every chunk there can be at once, and the thread's stack. A
// thread that runs short of memory all the same (a chunk grown past its
// storage) hands the making over to the taker, so that having a thread
// never fails what would succeed without one.
class ChunksAhead {
 public:
  // Sets chunk to the next values (it comes with what it held before, so
  // that its storage, and its size, can be used again without clearing);
  // returns false when no chunk follows this one.
  using Make = std::function<bool(Chunk& chunk)>;

  // How the maker's thread lives: kSteady, it waits while depth chunks wait;
  // kBursts, it ends then, and a new one starts when half are taken.
  enum class Pace { kSteady, kBursts };

  // Takes the storage of depth + 2 chunks of chunk_capacity values each
  // and, when in_parallel is set, a worker's stack; throws std::bad_alloc
  // when there is not enough memory. Nothing is made before start.
  ChunksAhead(Make make, std::size_t depth, std::size_t chunk_capacity, Pace pace,
              bool in_parallel);
  ChunksAhead(const ChunksAhead&) = delete;
  ChunksAhead& operator=(const ChunksAhead&) = delete;
  ~ChunksAhead() { stop(); }

  // Starts making chunks ahead, on the thread when there is one.
  void start();

  // Takes the next chunk into chunk (whose storage goes back for reuse);
  // sets more to false, with chunk empty, when none follows. Fails with
  // kOutOfMemory when a chunk made here, on the taker's thread, ran out.
  Status take(Chunk& chunk, bool& more);

  // No more chunks are wanted: the maker stops and is waited for.
  void stop();

 private:
  // Starts a burst on the worker, the last one having ended; false, with
  // making on threads given up, when no thread can be had.
  bool launch();
  void make_ahead();
  // A chunk of the pool, to make into (mutex_ held).
  Chunk spare_chunk();

  const Make make_;
  const std::size_t depth_;
  const Pace pace_;
  std::unique_ptr<Worker> worker_;  // none: every chunk is made when it is taken
  // A plain condition variable and a flag of its own for stopping: waiting
  // on a stop_token registers a stop_callback, whose removal can wait
  // forever on a semaphore in libstdc++ 12 on Windows.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;        // guarded by mutex_
  std::vector<Chunk> ready_;     // guarded by mutex_: a ring of depth_ chunks made
  std::size_t ready_first_ = 0;  // guarded by mutex_
  std::size_t ready_count_ = 0;  // guarded by mutex_
  std::vector<Chunk> spare_;     // guarded by mutex_: storage to make into
  bool finished_ = false;        // guarded by mutex_: the last chunk is made
  bool making_ = false;          // guarded by mutex_: the worker is at work
  bool threaded_ = false;        // guarded by mutex_: chunks are made on the worker
};

}  // namespace zorvek
