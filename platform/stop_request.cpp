#include "platform/stop_request.h"

namespace zorvek {

bool StopRequest::record(int exit_status) {
  if (claimed_.test_and_set()) return false;
  status_ = exit_status;
  // Whoever sees the flag set sees the status written before it.
  published_.test_and_set(std::memory_order_release);
  return true;
}

int StopRequest::load() const { return published_.test(std::memory_order_acquire) ? status_ : 0; }

}  // namespace zorvek
