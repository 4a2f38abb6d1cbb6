/*
 * Gives the fault plan what it needs from Windows. It maps the plan's POSIX error names to Win32
 * error codes, writes notes with CRLF to the standard error handle, and ends the process with exit
 * code 137, as the POSIX side does. For a power cut, it reads file sizes and cuts files back to
 * the last flushed size.
 */
#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "platform/text_windows.h"
#include "platform/windows_errors.h"
#include "testing/fault_plan_system.h"

namespace zorvek {

long system_error_named(const char* name, std::size_t length) {
  struct Named {
    const char* name;
    DWORD number;
  };
  // Windows has no interrupted calls: EINTR is planted as what a POSIX
  // system would retry, and on Windows fails as an unknown error would.
  for (Named named :
       {Named{"EINTR", ERROR_OPERATION_ABORTED}, Named{"ENOSPC", ERROR_DISK_FULL},
        Named{"EIO", ERROR_IO_DEVICE}, Named{"EDQUOT", windows::kDiskQuotaExceeded},
        Named{"EACCES", ERROR_ACCESS_DENIED}, Named{"EPERM", ERROR_ACCESS_DENIED},
        Named{"EXDEV", ERROR_NOT_SAME_DEVICE}, Named{"ENOMEM", ERROR_NOT_ENOUGH_MEMORY}}) {
    if (std::strlen(named.name) == length && std::strncmp(named.name, name, length) == 0) {
      // DWORD codes are widened to long, the type the plan stores for every error.
      return static_cast<long>(named.number);
    }
  }
  return 0;
}

void write_fault_note(const char* note) {
  HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
  // WriteFile needs somewhere to put the byte count when no OVERLAPPED is given; the count itself
  // is not used.
  DWORD written = 0;
  ::WriteFile(errors, note, static_cast<DWORD>(std::strlen(note)), &written, nullptr);
  ::WriteFile(errors, "\r\n", 2, &written, nullptr);
}

// If TerminateProcess on the own process returns at all, ExitProcess still ends it with the same
// code.
void die_at_once() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  ::ExitProcess(137);
}

// The tracked handle travels as an intptr_t and is cast back to a HANDLE; a failed query counts as
// size 0.
std::uint64_t size_of(std::intptr_t handle) {
  LARGE_INTEGER size;
  return ::GetFileSizeEx(reinterpret_cast<HANDLE>(handle), &size)
             ? static_cast<std::uint64_t>(size.QuadPart)
             : 0;
}

void lose_unflushed(std::intptr_t handle, const char* path, std::uint64_t flushed_size) {
  HANDLE file = reinterpret_cast<HANDLE>(handle);
  // -1 marks an entry whose handle was closed. The file is then opened by its UTF-8 path,
  // converted to UTF-16, with sharing open so that other handles to it do not block the open.
  const bool own = handle == -1;
  if (own) {
    file = ::CreateFileW(utf16_from_utf8(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that can no longer be opened, such as one removed, is left as it is.
    if (file == INVALID_HANDLE_VALUE) return;
  }
  LARGE_INTEGER size;
  // Only a file longer than its flushed size is cut; a shorter one is never lengthened.
  if (::GetFileSizeEx(file, &size) && static_cast<std::uint64_t>(size.QuadPart) > flushed_size) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(flushed_size);
    ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
  }
  // Only the handle opened here is closed; a tracked open handle stays with its owner.
  if (own) ::CloseHandle(file);
}

}  // namespace zorvek
