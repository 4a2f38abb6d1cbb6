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
    case ENOSPC:
      return Code::kNoSpace;
    case EDQUOT:
      return Code::kQuotaExceeded;
    case EFBIG:
      return Code::kFileTooLarge;
    case EROFS:
      return Code::kReadOnlyFileSystem;
    case EIO:
      return Code::kIoError;
    case EINTR:
      return Code::kInterrupted;
    case EXDEV:
      return Code::kCrossDevice;
    case ETXTBSY:
    case EBUSY:
      return Code::kInUse;
    case EWOULDBLOCK:
      return Code::kLocked;
    case EISDIR:
      return Code::kIsDirectory;
    case ENXIO:
      return Code::kIsFifo;  // a FIFO without a reader refuses a non-blocking open
    case ELOOP:
      return Code::kDanglingLink;
    case ENAMETOOLONG:
      return Code::kNameTooLong;
    case EPIPE:
      return Code::kBrokenPipe;
    case ENOMEM:
      return Code::kOutOfMemory;
    default:
      return Code::kSystem;
  }
}

// The failure errno stands for, of operation on path.
inline Status error(Operation operation, const std::string& path, int error_number) {
  return Status::system(code_of(error_number), operation, path, error_number);
}

}  // namespace zorvek::posix
