/*
 * Stop sets its flag under the mutex, wakes waiters, then joins; start refuses afterwards.
 */
#include "platform/worker.h"

namespace zorvek {

void Worker::stop() {
  {
    MutexLock lock(mutex_);
    stop_requested_ = true;
  }
  changed_.notify_all();
  join();
}

bool Worker::stop_asked() {
  MutexLock lock(mutex_);
  return stop_requested_;
}

}  // namespace zorvek
