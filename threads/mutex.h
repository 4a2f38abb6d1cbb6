#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "threads/thread_annotations.h"

namespace zorvek {

// A mutex whose holders clang can check (thread_annotations.h).
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds a mutex for as long as it lives.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A condition variable of one mutex: waiting releases it and takes it again.
// Its waits are not annotated (clang cannot see that the mutex it holds by
// reference is its owner's); the owner's own waits are (Worker).
class CondVar {
 public:
  explicit CondVar(Mutex& mutex) : mutex_(mutex) {}

  // Waits until woken (or woken spuriously); the mutex must be held.
  void wait() {
    std::unique_lock lock(mutex_.mutex_, std::adopt_lock);
    changed_.wait(lock);
    lock.release();
  }

  // As wait, for at most timeout; false when the time ran out.
  bool wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_.mutex_, std::adopt_lock);
    const bool woken = changed_.wait_for(lock, timeout) == std::cv_status::no_timeout;
    lock.release();
    return woken;
  }

  void notify_all() { changed_.notify_all(); }

 private:
  Mutex& mutex_;
  std::condition_variable changed_;
};

}  // namespace zorvek
