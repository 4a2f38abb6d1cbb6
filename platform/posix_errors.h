/*
 * Translates an errno value into the platform's Reason and builds the failure Status from it
 * through Status::system, which keeps the raw number beside the reason. Many system numbers
 * collapse into the few kinds the text tells apart. code_of then gives kNotFound, kExists and
 * kOutOfMemory codes of their own, and turns every other reason, kOther included, into
 * Code::kSystem.
 */
#pragma once

#include <cerrno>
#include <string>

#include "platform/status.h"

namespace zorvek::posix {

// The reason an errno value stands for.
inline Reason reason_of(int error_number) {
  // Several errno values share one reason, while system_number still holds the exact value; any
  // errno not listed falls to kOther.
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return Reason::kNotFound;
    case EACCES:
    case EPERM:
      return Reason::kAccessDenied;
    case EEXIST:
      return Reason::kExists;
    case ENOSPC:
      return Reason::kNoSpace;
    case EDQUOT:
      return Reason::kQuotaExceeded;
    case EFBIG:
      return Reason::kFileTooLarge;
    case EOVERFLOW:
      return Reason::kFileTooLargeHere;
    case EROFS:
      return Reason::kReadOnlyFileSystem;
    case EIO:
    case EUCLEAN:
      return Reason::kIoError;
    case EINTR:
      return Reason::kInterrupted;
    case EXDEV:
      return Reason::kCrossDevice;
    case ETXTBSY:
    case EBUSY:
      return Reason::kBusy;
    // This is what lock's flock with LOCK_NB fails with when another holds the file; on Linux
    // EAGAIN has the same value and lands here too.
    case EWOULDBLOCK:
      return Reason::kLocked;
    case EISDIR:
      return Reason::kIsDirectory;
    case ENXIO:
      return Reason::kIsFifo;  // a FIFO without a reader refuses a non-blocking open
    case ELOOP:
      return Reason::kLinkLoop;
    case ENAMETOOLONG:
      return Reason::kNameTooLong;
    case EPIPE:
      return Reason::kBrokenPipe;
    case ENOMEM:
    case ENOBUFS:
      return Reason::kOutOfMemory;
    case EBADF:
      return Reason::kClosed;
    case EMFILE:
    case ENFILE:
      return Reason::kTooManyOpenFiles;
    case ESTALE:
      return Reason::kStale;
    case ETIMEDOUT:
    case ECONNRESET:
    case ECONNREFUSED:
    case ECONNABORTED:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case EREMOTEIO:
    case ENOLINK:
      return Reason::kNetwork;
    case ENOLCK:
      return Reason::kNoLocks;
    // Where ENOTSUP and EOPNOTSUPP are one value, a second case label for it would not compile,
    // hence the guard.
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
    case EINVAL:
      return Reason::kNotSupported;
    case ENODEV:
    case ENOMEDIUM:
    case EMEDIUMTYPE:
      return Reason::kNoDevice;
    case EMLINK:
      return Reason::kTooManyLinks;
    default:
      return Reason::kOther;
  }
}

// The failure errno stands for, of operation on path.
inline Status error(Operation operation, const std::string& path, int error_number) {
  // For example, ENOSPC from writing "stdout" gives reason kNoSpace and code kSystem, with ENOSPC
  // kept as system_number.
  return Status::system(reason_of(error_number), operation, path, error_number);
}

}  // namespace zorvek::posix
