#pragma once

// The POSIX system calls that touch files, each behind the hooks where a
// test build plants its faults (platform/fault_injection.h). Included by the
// POSIX files of the platform only; in the shipped program every hook is
// empty and each function is the bare call.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "platform/fault_injection.h"
#include "platform/offset_write.h"

// A list of all primes below 2^32 is 2.2 GB: every offset is 64 bits wide,
// on 32-bit systems too (_FILE_OFFSET_BITS=64, set for the whole build).
static_assert(sizeof(off_t) == 8, "64-bit file offsets");

namespace zorvek::posix {

// Whether the pwrite64 system call takes the offset as syscall() passes it:
// in one register of a long's width.
#if defined(SYS_pwrite64)
inline constexpr bool kOffsetInOneRegister = sizeof(long) == sizeof(off_t);
#else
inline constexpr bool kOffsetInOneRegister = false;
#endif

// The way write_at takes (see use_offset_write).
inline std::atomic<OffsetWrite> chosen_offset_write{kOffsetInOneRegister ? OffsetWrite::kSystemCall
                                                                         : OffsetWrite::kLibrary};

// Fails the call as planned: errno set and true.
inline bool fails(Call kind) {
  const Injected fault = injected_fault(kind);
  if (fault.error == 0) return false;
  errno = static_cast<int>(fault.error);
  return true;
}

#if defined(ZORVEK_FAULTS)
// A name by which the fault plan finds the file again after it is closed:
// through the directory's descriptor, which the run keeps open.
inline std::string tracked_name(int directory, const char* name) {
  if (directory == AT_FDCWD || name[0] == '/') return name;
  return "/proc/self/fd/" + std::to_string(directory) + "/" + name;
}
#endif

inline int open_at(int directory, const char* name, int flags, mode_t mode = 0) {
  if (fails(Call::kOpen)) return -1;
  const int fd = ::openat(directory, name, flags, mode);
#if defined(ZORVEK_FAULTS)
  if (fd >= 0 && (flags & (O_WRONLY | O_RDWR)) != 0) {
    track_open(fd, tracked_name(directory, name).c_str());
    if ((flags & (O_CREAT | O_TRUNC)) != 0) file_changed("create");
  }
#endif
  return fd;
}

inline int close_file(int fd) {
  track_close(fd);
  const int result = ::close(fd);
  // A failed close has closed the descriptor all the same.
  if (result == 0 && fails(Call::kClose)) return -1;
  return result;
}

// A close whose outcome no one looks at: no planted failure.
inline void drop_file(int fd) {
  track_close(fd);
  ::close(fd);
}

inline ssize_t read_at(int fd, void* buffer, std::size_t size, off_t offset) {
  if (fails(Call::kRead)) return -1;
  return ::pread(fd, buffer, size, offset);
}

inline ssize_t write_at(int fd, const void* data, std::size_t size, off_t offset) {
  const Injected fault = injected_fault(Call::kAppend);
  if (fault.error != 0) {
    errno = static_cast<int>(fault.error);
    return -1;
  }
  if (fault.is_short) size = std::min(size, fault.short_bytes);
  // The plain system call where it is right: glibc's wrapper adds
  // cancellation bookkeeping, and a write at the file position takes a lock
  // once a second thread runs; both would be paid once per prime.
  ssize_t written;
#if defined(SYS_pwrite64)
  if (kOffsetInOneRegister &&
      chosen_offset_write.load(std::memory_order_relaxed) == OffsetWrite::kSystemCall) {
    written = static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, data, size, offset));
  } else {
    written = ::pwrite(fd, data, size, offset);
  }
#else
  written = ::pwrite(fd, data, size, offset);
#endif
  if (written > 0) {
    track_write(fd);
    file_changed("write");
  }
  return written;
}

inline int flush(int fd) {
  if (fails(Call::kFlush)) return -1;
  const int result = ::fsync(fd);
  if (result == 0) {
    track_flush(fd);
    file_changed("flush");
  }
  return result;
}

inline int truncate_file(int fd, off_t size) {
  if (fails(Call::kTruncate)) return -1;
  const int result = ::ftruncate(fd, size);
  if (result == 0) file_changed("cut");
  return result;
}

// Renames from to to, both in directory.
inline int rename_at(int directory, const char* from, const char* to) {
  if (fails(Call::kReplace)) return -1;
  const int result = ::renameat(directory, from, directory, to);
#if defined(ZORVEK_FAULTS)
  if (result == 0) {
    track_rename(tracked_name(directory, from).c_str(), tracked_name(directory, to).c_str());
    file_changed("rename");
  }
#endif
  return result;
}

inline int remove_at(int directory, const char* name) {
  const int result = ::unlinkat(directory, name, 0);
  if (result == 0) file_changed("remove");
  return result;
}

inline int lock(int fd) {
  if (fails(Call::kLock)) return -1;
  return ::flock(fd, LOCK_EX | LOCK_NB);
}

}  // namespace zorvek::posix
