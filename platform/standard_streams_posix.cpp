#include <unistd.h>

#include "platform/posix_calls.h"
#include "platform/posix_errors.h"
#include "platform/standard_streams.h"

namespace zorvek {

Status write_standard(StandardStream stream, std::string_view bytes) {
  const bool output = stream == StandardStream::kOutput;
  const int fd = output ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    ssize_t written = -1;
    if (!posix::fails(Call::kConsole)) written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      return posix::error(Operation::kWrite, output ? "stdout" : "stderr",
                          written < 0 ? errno : EIO);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace zorvek
