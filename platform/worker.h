#pragma once

#include <functional>
#include <memory>

namespace zorvek {

// A thread beside the main one for work that runs until it returns, the one
// way the program starts a thread. Its stack is taken when the worker is
// made, so that a run holds all the memory it needs before it begins: a
// thread started later takes no more, and its start can fail only for want
// of a thread, never leaving a run short of memory that it had. An
// exception that leaves the work (running out of memory) ends the work and
// is noted for failed(); it never crosses to the thread that started it.
class Worker {
 public:
  // Takes the stack: throws std::bad_alloc when there is no memory for it.
  Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  // Waits for the work, if any, to end.
  ~Worker();

  // Starts work on the thread, the last work having been joined; false, with
  // nothing started, when the system gives no thread. work must be small
  // enough for std::function to hold it without allocating (a lambda that
  // captures a pointer or two), since memory may be short by then.
  bool start(std::function<void()> work);

  // Waits for the work started last to end; nothing when none is running.
  void join();

  // Whether work was started and not yet joined.
  bool started() const;

  // Whether the work joined last ended by an exception.
  bool failed() const;

  struct Thread;  // the system's thread and the stack it runs on

 private:
  std::unique_ptr<Thread> thread_;
};

}  // namespace zorvek
