#pragma once

#include <memory>

namespace zorvek {

// The system's thread, on a stack taken when the object is made: starting
// it later takes no memory, so it can fail only for want of a thread.
// Worker is its one user.
class SystemThread {
 public:
  // Takes the stack: throws std::bad_alloc when there is no memory for it.
  SystemThread();
  SystemThread(const SystemThread&) = delete;
  SystemThread& operator=(const SystemThread&) = delete;
  // Joins a thread still running.
  ~SystemThread();

  // Runs entry(argument) on the thread, which is not running; false, with
  // nothing started, when the system gives no thread. entry must not throw.
  bool start(void (*entry)(void*), void* argument);

  // Waits for the thread to end; nothing when none runs.
  void join();

  bool running() const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace zorvek
