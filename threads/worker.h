#pragma once

#include <chrono>
#include <functional>

#include "platform/system_thread.h"
#include "threads/mutex.h"
#include "threads/thread_annotations.h"

namespace zorvek {

// A thread beside the main one for work that runs until it returns or is
// asked to stop, the one way the program starts a thread. Its stack is
// taken when the worker is made, so that a run holds all the memory it
// needs before it begins: a thread started later takes no more, and its
// start can fail only for want of a thread, never leaving a run short of
// memory that it had. An exception that leaves the work (running out of
// memory) ends the work and is noted for failed(); it never crosses to the
// thread that started it.
//
// The work and its users share their state under mutex(), and wait on it
// with wait() or wait_for(), which also end when a stop is asked for.
class Worker {
 public:
  // Takes the stack: throws std::bad_alloc when there is no memory for it.
  Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Asks the work, if any, to stop, and waits for it to end.
  ~Worker();

  // Starts work on the thread, the last work having ended and been joined,
  // and no stop asked for since; false, with nothing started, when the
  // system gives no thread. work must be small enough for std::function to
  // hold it without allocating (a lambda that captures a pointer or two),
  // since memory may be short by then.
  bool start(std::function<void()> work) EXCLUDES(mutex_);

  // Asks the work to stop: stop_requested() holds from now on, and a wait
  // in the work ends. Then waits for the work to end.
  void stop() EXCLUDES(mutex_);

  // Waits for the work started last to end of itself; nothing when none runs.
  void join();

  // Whether work was started and not yet joined.
  bool started() const;

  // Whether the work joined last ended by an exception.
  bool failed() const;

  // The lock of what the work shares with its users.
  Mutex& mutex() RETURN_CAPABILITY(mutex_) { return mutex_; }

  bool stop_requested() const REQUIRES(mutex_) { return stop_requested_; }

  // Waits until woken by notify_all or a stop (or spuriously: check again).
  void wait() REQUIRES(mutex_) { changed_.wait(); }

  // As wait, for at most timeout; false when the time ran out.
  bool wait_for(std::chrono::milliseconds timeout) REQUIRES(mutex_) {
    return changed_.wait_for(timeout);
  }

  // Wakes every wait, the work's and its users'.
  void notify_all() { changed_.notify_all(); }

 private:
  // Runs the work on the thread, where an exception that leaves it ends.
  static void run(void* worker);

  // Whether a stop was asked for.
  bool stop_asked() EXCLUDES(mutex_);

  Mutex mutex_;
  CondVar changed_{mutex_};
  bool stop_requested_ GUARDED_BY(mutex_) = false;
  std::function<void()> work_;
  bool failed_ = false;  // written by the work, read after the join
  SystemThread thread_;
};

}  // namespace zorvek
