#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "threads/thread_annotations.h"
#include "threads/worker.h"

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

  // Takes the storage of depth + 2 chunks of chunk_capacity values each and
  // a worker's stack (used when in_parallel is set); throws std::bad_alloc
  // when there is not enough memory. Nothing is made before start.
  ChunksAhead(Make make, std::size_t depth, std::size_t chunk_capacity, Pace pace,
              bool in_parallel);
  ChunksAhead(const ChunksAhead&) = delete;
  ChunksAhead& operator=(const ChunksAhead&) = delete;
  ~ChunksAhead() { stop(); }  // before the chunks it makes into go

  // Starts making chunks ahead, on the thread when there is one.
  void start() EXCLUDES(worker_.mutex());

  // Takes the next chunk into chunk (whose storage goes back for reuse);
  // sets more to false, with chunk empty, when none follows. Throws
  // std::bad_alloc when a chunk made here, on the taker's thread, runs out.
  void take(Chunk& chunk, bool& more) EXCLUDES(worker_.mutex());

  // No more chunks are wanted: the maker stops and is waited for.
  void stop() { worker_.stop(); }

 private:
  // Starts a burst on the worker, the last one having ended; false, with
  // making on threads given up, when no thread can be had.
  bool launch() EXCLUDES(worker_.mutex());
  void make_ahead() EXCLUDES(worker_.mutex());
  // A chunk of the pool, to make into.
  Chunk spare_chunk() REQUIRES(worker_.mutex());

  const Make make_;
  const std::size_t depth_;
  const Pace pace_;
  // Its lock guards what the maker and the taker share; its stop is theirs.
  Worker worker_;
  std::vector<Chunk> ready_ GUARDED_BY(worker_.mutex());  // a ring of depth_ chunks made
  std::size_t ready_first_ GUARDED_BY(worker_.mutex()) = 0;
  std::size_t ready_count_ GUARDED_BY(worker_.mutex()) = 0;
  std::vector<Chunk> spare_ GUARDED_BY(worker_.mutex());  // storage to make into
  bool finished_ GUARDED_BY(worker_.mutex()) = false;     // the last chunk is made
  bool making_ GUARDED_BY(worker_.mutex()) = false;       // the worker is at work
  bool threaded_ GUARDED_BY(worker_.mutex()) = false;     // chunks are made on the worker
};

}  // namespace zorvek
