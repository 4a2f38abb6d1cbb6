#pragma once

#include <atomic>
#include <csignal>

namespace zorvek {

// A request to stop, as a signal handler records it and any thread reads it.
// It is kept in what a handler may touch on every processor: std::atomic_flag,
// the one atomic type that is lock-free everywhere (no std::atomic<int> is on
// armel, whose atomics call the C library), and a volatile std::sig_atomic_t.
class StopRequest {
 public:
  constexpr StopRequest() = default;
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  // Records a request for exit_status (not 0) unless one came before; true
  // for the first. Safe in a signal handler, on several threads at once.
  bool record(int exit_status);

  // 0 until a request was recorded, then its exit status. Safe on any thread.
  int load() const;

 private:
  std::atomic_flag claimed_;    // set by the first request
  std::atomic_flag published_;  // set once status_ holds the first request's status
  volatile std::sig_atomic_t status_ = 0;
};

// Call at start, before any thread is started (each inherits the signal
// mask of the thread that starts it): a request to stop that the parent
// blocked (a service manager, say) then reaches the process. Windows has no
// signal mask: nothing to do there.
void unblock_stop_requests();

// From the call on, a request from outside to stop (Ctrl-C, the terminal
// closing, SIGTERM; on Windows a console's Ctrl-C, Ctrl-Break or close) no
// longer ends the process: the first one is recorded for the program to stop
// cleanly, and the system's default action comes back for every one after
// it, so a second Ctrl-C ends the process at once. A signal that is ignored
// when this is called, as the parent set it (nohup; sh for a job in the
// background), stays ignored, after a first request too.
void watch_for_stop_requests();

// What came: load() is 0 until a request came; then the exit status it asks
// for, 128 plus the signal's number on POSIX systems (130 for Ctrl-C), 130
// on Windows.
const StopRequest& stop_request();

}  // namespace zorvek
