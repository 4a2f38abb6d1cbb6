/*
 * Runs one piece of work at a time on the thread. start joins the run before and refuses once a
 * stop was asked, and stop sets its flag under the lock, wakes waits, then joins.
 */
#include "threads/worker.h"

namespace zorvek {

Worker::Worker() = default;

Worker::~Worker() { stop(); }

void Worker::run(void* worker) {
  auto* self = static_cast<Worker*>(worker);
  try {
    self->work_();
  } catch (...) {
    // The exception ends here and never reaches the thread that started the work.
    self->failed_ = true;
  }
}

bool Worker::start(std::function<void()> work) {
  join();
  if (stop_asked()) return false;
  work_ = std::move(work);
  failed_ = false;
  return thread_.start(run, this);
}

void Worker::stop() {
  {
    MutexLock lock(mutex_);
    stop_requested_ = true;
  }
  changed_.notify_all();
  join();
}

void Worker::join() { thread_.join(); }

bool Worker::started() const { return thread_.running(); }

bool Worker::failed() const { return failed_; }

bool Worker::stop_asked() {
  MutexLock lock(mutex_);
  return stop_requested_;
}

}  // namespace zorvek
