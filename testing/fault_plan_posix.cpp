/*
 * Gives the fault plan what it needs from a POSIX system, using plain system calls. It maps the
 * plan's error names to errno values, writes notes straight to descriptor 2, and kills the
 * process. For a simulated power cut, it reads file sizes and cuts files back.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "testing/fault_plan_system.h"

namespace zorvek {

long system_error_named(const char* name, std::size_t length) {
  struct Named {
    const char* name;
    long number;
  };
  // An unknown name yields 0, which the plan parser refuses as an unreadable item.
  for (Named named : {Named{"EINTR", EINTR}, Named{"ENOSPC", ENOSPC}, Named{"EIO", EIO},
                      Named{"EDQUOT", EDQUOT}, Named{"EACCES", EACCES}, Named{"EPERM", EPERM},
                      Named{"EXDEV", EXDEV}, Named{"ENOMEM", ENOMEM}}) {
    // The lengths are compared first, so a prefix such as "EI" does not match "EIO".
    if (std::strlen(named.name) == length && std::strncmp(named.name, name, length) == 0) {
      return named.number;
    }
  }
  return 0;
}

void write_fault_note(const char* note) {
  // Results are ignored: a note that cannot be written changes nothing in the run.
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, note, std::strlen(note));
  written = ::write(STDERR_FILENO, "\n", 1);
}

// SIGKILL cannot be caught, so no handler or exit-time flush runs; _exit is reached only if kill
// returns.
void die_at_once() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);
}

std::uint64_t size_of(std::intptr_t handle) {
  struct stat info;
  return ::fstat(static_cast<int>(handle), &info) == 0 ? static_cast<std::uint64_t>(info.st_size)
                                                       : 0;
}

void lose_unflushed(std::intptr_t handle, const char* path, std::uint64_t flushed_size) {
  struct stat info;
  // An entry still open is cut through its descriptor; a closed one (-1) is cut by path.
  if (handle != -1) {
    // The file is only cut when it has grown past the flushed size, never lengthened.
    if (::fstat(static_cast<int>(handle), &info) == 0 &&
        static_cast<std::uint64_t>(info.st_size) > flushed_size) {
      [[maybe_unused]] int cut =
          ::ftruncate(static_cast<int>(handle), static_cast<off_t>(flushed_size));
    }
  } else if (::stat(path, &info) == 0 && static_cast<std::uint64_t>(info.st_size) > flushed_size) {
    [[maybe_unused]] int cut = ::truncate(path, static_cast<off_t>(flushed_size));
  }
}

}  // namespace zorvek
