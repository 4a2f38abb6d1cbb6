#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/status.h"
#include "platform/worker.h"

namespace zorvek {

// Values made in order, a chunk at a time, ahead of the one who takes them:
// on a thread of its own when one can be had, so that making and using run
// side by side; otherwise each chunk is made when it is taken. Chunks are
// handed out in the order they were made, and their storage is used again.
// The maker works in bursts: its thread ends once depth chunks wait, and a
// new one starts when half of them are taken. A second thread that lives
// only while it makes costs the taker nothing the rest of the time (while a
// process has threads, each system call of every thread is dearer).
class ChunksAhead {
 public:
  // Fills chunk (handed in empty) with the next values; returns false when
  // no chunk follows this one.
  using Make = std::function<bool(std::vector<std::uint32_t>& chunk)>;

  ChunksAhead() = default;
  ChunksAhead(const ChunksAhead&) = delete;
  ChunksAhead& operator=(const ChunksAhead&) = delete;
  ~ChunksAhead() { stop(); }

  // Starts making chunks, at most depth of them waiting, on a thread when
  // in_parallel is set and one can be had (a burst that cannot get a thread
  // leaves the rest to be made when taken).
  void start(Make make, std::size_t depth, bool in_parallel);

  // Takes the next chunk into chunk (whose storage goes back for reuse);
  // sets more to false, with chunk empty, when none follows. Fails with
  // kOutOfMemory once the chunks made before memory ran out are taken.
  Status take(std::vector<std::uint32_t>& chunk, bool& more);

  // No more chunks are wanted: the maker stops and is waited for.
  void stop();

 private:
  // Starts a burst on a new thread, the last one having ended; false, with
  // making on threads given up, when none can be had.
  bool launch();
  void make_ahead();

  Make make_;
  std::size_t depth_ = 1;
  // A plain condition variable and a flag of its own for stopping: waiting
  // on a stop_token registers a stop_callback, whose removal can wait
  // forever on a semaphore in libstdc++ 12 on Windows.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;                          // guarded by mutex_
  std::deque<std::vector<std::uint32_t>> ready_;   // guarded by mutex_
  std::vector<std::vector<std::uint32_t>> spare_;  // guarded by mutex_
  bool finished_ = false;                          // guarded by mutex_: the last chunk is in ready_
  bool making_ = false;                            // guarded by mutex_: a burst's thread is at work
  bool threaded_ = false;                          // chunks are made on threads
  Status failure_;                                 // guarded by mutex_
  Worker worker_;
};

}  // namespace zorvek
