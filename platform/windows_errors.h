#pragma once

#include <windows.h>

#include <string>

#include "platform/status.h"

namespace zorvek::windows {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
inline constexpr DWORD kDiskQuotaExceeded = 1295;

// The kind of failure a Windows error code stands for.
inline Code code_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Code::kNotFound;
    case ERROR_ACCESS_DENIED:
      return Code::kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Code::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Code::kNoSpace;
    case kDiskQuotaExceeded:
      return Code::kQuotaExceeded;
    case ERROR_FILE_TOO_LARGE:
      return Code::kFileTooLarge;
    case ERROR_WRITE_PROTECT:
      return Code::kReadOnlyFileSystem;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return Code::kIoError;
    case ERROR_NOT_SAME_DEVICE:
      return Code::kCrossDevice;
    case ERROR_SHARING_VIOLATION:
      return Code::kInUse;
    case ERROR_BUSY:
    case ERROR_DRIVE_LOCKED:
      return Code::kBusy;
    case ERROR_INVALID_HANDLE:
      return Code::kClosed;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Code::kTooManyOpenFiles;
    case ERROR_CANT_RESOLVE_FILENAME:
      return Code::kLinkLoop;
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NETPATH:
    case ERROR_NETWORK_BUSY:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_BAD_NET_RESP:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_SEM_TIMEOUT:
      return Code::kNetwork;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
      return Code::kNotSupported;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
      return Code::kNoDevice;
    case ERROR_TOO_MANY_LINKS:
      return Code::kTooManyLinks;
    case ERROR_LOCK_VIOLATION:
      return Code::kLocked;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Code::kOutOfMemory;
    case ERROR_FILENAME_EXCED_RANGE:
      return Code::kNameTooLong;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return Code::kBrokenPipe;
    default:
      return Code::kSystem;
  }
}

// The failure error stands for, of operation on path.
inline Status error(Operation operation, const std::string& path, DWORD error) {
  return Status::system(code_of(error), operation, path, static_cast<long>(error));
}

}  // namespace zorvek::windows
