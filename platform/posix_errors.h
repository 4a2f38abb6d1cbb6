#pragma once

#include <cerrno>
#include <string>

#include "platform/status.h"

namespace zorvek::posix {

// The kind of failure an errno value stands for.
inline Code code_of(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return Code::kNotFound;
    case EACCES:
    case EPERM:
      return Code::kAccessDenied;
    case EEXIST:
      return Code::kExists;
    case ENOSPC:
      return Code::kNoSpace;
    case EDQUOT:
      return Code::kQuotaExceeded;
    case EFBIG:
      return Code::kFileTooLarge;
    case EOVERFLOW:
      return Code::kFileTooLargeHere;
    case EROFS:
      return Code::kReadOnlyFileSystem;
    case EIO:
    case EUCLEAN:
      return Code::kIoError;
    case EINTR:
      return Code::kInterrupted;
    case EXDEV:
      return Code::kCrossDevice;
    case ETXTBSY:
    case EBUSY:
      return Code::kBusy;
    case EWOULDBLOCK:
      return Code::kLocked;
    case EISDIR:
      return Code::kIsDirectory;
    case ENXIO:
      return Code::kIsFifo;  // a FIFO without a reader refuses a non-blocking open
    case ELOOP:
      return Code::kLinkLoop;
    case ENAMETOOLONG:
      return Code::kNameTooLong;
    case EPIPE:
      return Code::kBrokenPipe;
    case ENOMEM:
    case ENOBUFS:
      return Code::kOutOfMemory;
    case EBADF:
      return Code::kClosed;
    case EMFILE:
    case ENFILE:
      return Code::kTooManyOpenFiles;
    case ESTALE:
      return Code::kStale;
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
      return Code::kNetwork;
    case ENOLCK:
      return Code::kNoLocks;
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
    case EINVAL:
      return Code::kNotSupported;
    case ENODEV:
    case ENOMEDIUM:
    case EMEDIUMTYPE:
      return Code::kNoDevice;
    case EMLINK:
      return Code::kTooManyLinks;
    default:
      return Code::kSystem;
  }
}

// The failure errno stands for, of operation on path.
inline Status error(Operation operation, const std::string& path, int error_number) {
  return Status::system(code_of(error_number), operation, path, error_number);
}

}  // namespace zorvek::posix
