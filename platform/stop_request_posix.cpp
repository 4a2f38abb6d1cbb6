#include <pthread.h>
#include <signal.h>

#include "platform/stop_request.h"

namespace zorvek {
namespace {

StopRequest requested;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_stop_signal(int signal_number) {
  const bool first = requested.record(128 + signal_number);
  // Only the first request is a clean stop: the next one acts as by default.
  // A signal never watched was ignored from the start, and stays so.
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  for (int stop_signal : kStopSignals) {
    struct sigaction current {};
    if (::sigaction(stop_signal, nullptr, &current) == 0 && current.sa_handler == on_stop_signal) {
      ::sigaction(stop_signal, &by_default, nullptr);
    }
  }
  // A second one that came in on another thread before the reset above.
  if (!first) ::raise(signal_number);
}

}  // namespace

void unblock_stop_requests() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (int stop_signal : kStopSignals) sigaddset(&stop_signals, stop_signal);
  ::pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
}

void watch_for_stop_requests() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  // A signal must not cut short a write or a wait of the run.
  action.sa_flags = SA_RESTART;
  // One handler at a time on a thread: the reset cannot be overtaken there.
  sigemptyset(&action.sa_mask);
  for (int stop_signal : kStopSignals) sigaddset(&action.sa_mask, stop_signal);
  for (int stop_signal : kStopSignals) {
    struct sigaction inherited {};
    // Ignored by the parent, as nohup and sh (for cmd &) do: the caller
    // chose so for the program, and a shell relies on it.
    if (::sigaction(stop_signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(stop_signal, &action, nullptr);
  }
}

const StopRequest& stop_request() { return requested; }

}  // namespace zorvek
