#include <signal.h>

#include "platform/stop_request.h"

namespace zorvek {
namespace {

std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void on_stop_signal(int signal_number) {
  int none = 0;
  bool first = requested.compare_exchange_strong(none, 128 + signal_number);
  // Only the first request is a clean stop: the next one acts as by default.
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  for (int stop_signal : kStopSignals) ::sigaction(stop_signal, &by_default, nullptr);
  // A second one that came in on another thread before the reset above.
  if (!first) ::raise(signal_number);
}

}  // namespace

void watch_for_stop_requests() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  // A signal must not cut short a write or a wait of the run.
  action.sa_flags = SA_RESTART;
  // One handler at a time on a thread: the reset cannot be overtaken there.
  sigemptyset(&action.sa_mask);
  for (int stop_signal : kStopSignals) sigaddset(&action.sa_mask, stop_signal);
  for (int stop_signal : kStopSignals) ::sigaction(stop_signal, &action, nullptr);
}

const std::atomic<int>& stop_request() { return requested; }

}  // namespace zorvek
