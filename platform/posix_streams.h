#pragma once

// Waiting on a standard stream, for the POSIX files of the platform only.
#include <poll.h>

#include <cerrno>

namespace zorvek::posix {

// Whether a read or write on fd that failed with error is to be tried again:
// it was interrupted, or fd is non-blocking and had nothing to read or no
// room, and poll has waited until it is ready for events (POLLIN, POLLOUT)
// or its other end is gone. A parent may hand down a standard stream with
// O_NONBLOCK set; the flag is not the program's to clear, as the open file
// is shared with the parent and others. False for any other error, and when
// poll fails (errno then says why).
inline bool retry_when_ready(int fd, short events, int error) {
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  pollfd stream{fd, events, 0};
  while (::poll(&stream, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace zorvek::posix
