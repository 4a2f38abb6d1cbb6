#pragma once

// The Windows calls that touch files, each behind the hooks where a test
// build plants its faults (platform/fault_injection.h). Included by the
// Windows files of the platform only; in the shipped program every hook is
// empty and each function is the bare call.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/fault_injection.h"

namespace zorvek::windows {

// Fails the call as planned: the error set and true.
inline bool fails(Call kind) {
  const Injected fault = injected_fault(kind);
  if (fault.error == 0) return false;
  ::SetLastError(static_cast<DWORD>(fault.error));
  return true;
}

inline std::intptr_t as_integer(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

inline HANDLE create_file(const wchar_t* path, const char* utf8_path, DWORD access, DWORD share,
                          DWORD disposition, DWORD flags) {
  if (fails(Call::kOpen)) return INVALID_HANDLE_VALUE;
  HANDLE handle = ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
  if (handle != INVALID_HANDLE_VALUE && (access & (GENERIC_WRITE | FILE_APPEND_DATA)) != 0) {
    track_open(as_integer(handle), utf8_path);
    if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS) file_changed("create");
  }
  return handle;
}

inline BOOL close_handle(HANDLE handle) {
  track_close(as_integer(handle));
  const BOOL done = ::CloseHandle(handle);
  // A failed close has closed the handle all the same.
  if (done && fails(Call::kClose)) return FALSE;
  return done;
}

// A close whose outcome no one looks at: no planted failure.
inline void drop_handle(HANDLE handle) {
  track_close(as_integer(handle));
  ::CloseHandle(handle);
}

inline BOOL read_at(HANDLE handle, void* buffer, DWORD size, DWORD* read, OVERLAPPED* at) {
  if (fails(Call::kRead)) return FALSE;
  return ::ReadFile(handle, buffer, size, read, at);
}

inline BOOL write(HANDLE handle, const void* data, DWORD size, DWORD* written, OVERLAPPED* at) {
  const Injected fault = injected_fault(Call::kAppend);
  if (fault.error != 0) {
    ::SetLastError(static_cast<DWORD>(fault.error));
    return FALSE;
  }
  if (fault.is_short) size = static_cast<DWORD>(std::min<std::size_t>(size, fault.short_bytes));
  const BOOL done = ::WriteFile(handle, data, size, written, at);
  if (done && *written > 0) {
    track_write(as_integer(handle));
    file_changed("write");
  }
  return done;
}

inline BOOL flush(HANDLE handle) {
  if (fails(Call::kFlush)) return FALSE;
  const BOOL done = ::FlushFileBuffers(handle);
  if (done) {
    track_flush(as_integer(handle));
    file_changed("flush");
  }
  return done;
}

inline BOOL set_end(HANDLE handle, std::uint64_t size) {
  if (fails(Call::kTruncate)) return FALSE;
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  const BOOL done = ::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
  if (done) file_changed("cut");
  return done;
}

inline BOOL move_file(const wchar_t* from, const wchar_t* to, const char* utf8_from,
                      const char* utf8_to) {
  if (fails(Call::kReplace)) return FALSE;
  const BOOL done = ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (done) {
    track_rename(utf8_from, utf8_to);
    file_changed("rename");
  }
  return done;
}

inline BOOL delete_file(const wchar_t* path) {
  const BOOL done = ::DeleteFileW(path);
  if (done) file_changed("remove");
  return done;
}

inline BOOL lock(HANDLE handle, OVERLAPPED* at) {
  if (fails(Call::kLock)) return FALSE;
  return ::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, at);
}

}  // namespace zorvek::windows
