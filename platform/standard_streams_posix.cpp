#include <fcntl.h>
#include <unistd.h>

#include "platform/posix_calls.h"
#include "platform/posix_errors.h"
#include "platform/posix_streams.h"
#include "platform/standard_streams.h"

namespace zorvek {
namespace {

// Which of the descriptors 0, 1 and 2 were closed at start.
bool closed_at_start[3] = {};

// write(2), behind the hook where a test build fails it or makes it short.
ssize_t write_console(int fd, const char* data, std::size_t size) {
  const Injected fault = injected_fault(Call::kConsole);
  if (fault.error != 0) {
    errno = static_cast<int>(fault.error);
    return -1;
  }
  if (fault.is_short) size = std::min(size, fault.short_bytes);
  return ::write(fd, data, size);
}

}  // namespace

void open_closed_standard_streams() {
  // In order, so that each open takes the lowest free descriptor: the one closed.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_at_start[fd] = true;
    int opened = ::open("/dev/null", O_RDWR);
    // Without a null device (a bare chroot), a directory holds the place: it reads and writes
    // nothing.
    if (opened < 0) opened = ::open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

Status write_standard(StandardStream stream, std::string_view bytes) {
  const bool output = stream == StandardStream::kOutput;
  const int fd = output ? STDOUT_FILENO : STDERR_FILENO;
  if (closed_at_start[fd])
    return posix::error(Operation::kWrite, output ? "stdout" : "stderr", EBADF);
  while (!bytes.empty()) {
    const ssize_t written = write_console(fd, bytes.data(), bytes.size());
    if (written < 0 && posix::retry_when_ready(fd, POLLOUT, errno)) continue;
    if (written <= 0) {
      return posix::error(Operation::kWrite, output ? "stdout" : "stderr",
                          written < 0 ? errno : EIO);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status read_standard_input(char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t bytes_read = ::read(STDIN_FILENO, buffer, size);
    if (bytes_read >= 0) {
      got = static_cast<std::size_t>(bytes_read);
      return {};
    }
    if (!posix::retry_when_ready(STDIN_FILENO, POLLIN, errno)) {
      return posix::error(Operation::kRead, "stdin", errno);
    }
  }
}

}  // namespace zorvek
