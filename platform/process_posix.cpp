#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/process.h"
#include "platform/standard_streams.h"
#include "platform/stop_request.h"

namespace zorvek {

void prepare_process() {
  open_closed_standard_streams();
  unblock_stop_requests();
  std::signal(SIGXFSZ, SIG_IGN);
}

void write_error_line(const char* text) {
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
  written = ::write(STDERR_FILENO, "\n", 1);
}

}  // namespace zorvek
