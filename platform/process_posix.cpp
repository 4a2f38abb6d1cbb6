#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <string_view>

#include "platform/posix_streams.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "platform/stop_request.h"

namespace zorvek {

void prepare_process() {
  open_closed_standard_streams();
  unblock_stop_requests();
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader that went (`| head -1`) is a failed write, told and ended with status 1.
  std::signal(SIGPIPE, SIG_IGN);
}

std::uint64_t this_process() { return static_cast<std::uint64_t>(::getpid()); }

bool process_is_running(std::uint64_t process) {
  if (process == 0 || process > static_cast<std::uint64_t>(INT_MAX)) return false;
  // EPERM: another user's, which this one may not signal.
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

void write_error_line(const char* text) {
  for (std::string_view rest : {std::string_view(text), std::string_view("\n")}) {
    while (!rest.empty()) {
      const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (written < 0 && posix::retry_when_ready(STDERR_FILENO, POLLOUT, errno)) continue;
      if (written <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }
}

}  // namespace zorvek
