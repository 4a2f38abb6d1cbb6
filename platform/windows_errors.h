/*
 * Turns a Windows error code into one of the program's reasons and wraps it as the failure status
 * of an operation on a path. Codes that name the same condition share a reason, and any code not
 * listed becomes Reason::kOther.
 */
#pragma once

#include <windows.h>

#include <string>

#include "platform/status.h"

namespace zorvek::windows {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
inline constexpr DWORD kDiskQuotaExceeded = 1295;

// The reason a Windows error code stands for.
inline Reason reason_of(DWORD error) {
  switch (error) {
    // A missing file and a missing folder on its path both read as not found.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Reason::kNotFound;
    case ERROR_ACCESS_DENIED:
      return Reason::kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Reason::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Reason::kNoSpace;
    case kDiskQuotaExceeded:
      return Reason::kQuotaExceeded;
    case ERROR_FILE_TOO_LARGE:
      return Reason::kFileTooLarge;
    case ERROR_WRITE_PROTECT:
      return Reason::kReadOnlyFileSystem;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return Reason::kIoError;
    case ERROR_NOT_SAME_DEVICE:
      return Reason::kCrossDevice;
    case ERROR_SHARING_VIOLATION:
      return Reason::kInUse;
    // A busy device and a locked drive read as busy, kept apart from sharing and lock violations.
    case ERROR_BUSY:
    case ERROR_DRIVE_LOCKED:
      return Reason::kBusy;
    case ERROR_INVALID_HANDLE:
      return Reason::kClosed;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Reason::kTooManyOpenFiles;
    case ERROR_CANT_RESOLVE_FILENAME:
      return Reason::kLinkLoop;
    // Lost connections, unreachable shares and timeouts on network storage all read as a network
    // failure.
    case ERROR_NETNAME_DELETED:
    case ERROR_BAD_NETPATH:
    case ERROR_NETWORK_BUSY:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_BAD_NET_RESP:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_SEM_TIMEOUT:
      return Reason::kNetwork;
    // A call the device or file system cannot carry out, and a bad argument, both read as not
    // supported.
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
      return Reason::kNotSupported;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
      return Reason::kNoDevice;
    case ERROR_TOO_MANY_LINKS:
      return Reason::kTooManyLinks;
    case ERROR_LOCK_VIOLATION:
      return Reason::kLocked;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Reason::kOutOfMemory;
    case ERROR_FILENAME_EXCED_RANGE:
      return Reason::kNameTooLong;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return Reason::kBrokenPipe;
    default:
      return Reason::kOther;
  }
}

// The failure error stands for, of operation on path.
inline Status error(Operation operation, const std::string& path, DWORD error) {
  // The raw code travels with its reason, so a status of kOther still tells which error it was.
  return Status::system(reason_of(error), operation, path, static_cast<long>(error));
}

}  // namespace zorvek::windows
