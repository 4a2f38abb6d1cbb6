#pragma once

#include <exception>
#include <functional>
#include <new>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/status.h"

namespace zorvek {

// Work on a thread of its own, the one way the program starts a thread: the
// work gets a stop_token to watch, what ends it by an exception (running out
// of memory) is carried back, and the thread is asked to stop and joined on
// every path out.
class Worker {
 public:
  Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { finish(); }

  // Starts work(stop_token) on a new thread. False, with nothing started,
  // when no thread (or no memory for one) can be had.
  bool start(std::function<void(std::stop_token)> work) {
    try {
      thread_ = std::jthread([this, work = std::move(work)](std::stop_token stop) {
        try {
          work(std::move(stop));
        } catch (...) {
          failure_ = std::current_exception();  // read only after the join
        }
      });
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  bool started() const { return thread_.joinable(); }

  // Asks the work to stop and waits for it. Ok, or kOutOfMemory when the
  // work ended by running out of memory (or by any other exception).
  Status finish() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    if (!failure_) return {};
    failure_ = nullptr;
    return Status(Code::kOutOfMemory);
  }

 private:
  std::jthread thread_;
  std::exception_ptr failure_;
};

}  // namespace zorvek
