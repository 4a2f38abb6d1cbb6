#include <windows.h>

#include <cstring>

#include "platform/process.h"
#include "platform/standard_streams.h"
#include "platform/stop_request.h"

namespace zorvek {

// A full disk or a size limit fails a write with an error here anyway.
void prepare_process() {
  open_closed_standard_streams();
  unblock_stop_requests();
}

std::uint64_t this_process() { return ::GetCurrentProcessId(); }

bool process_is_running(std::uint64_t process) {
  // Windows numbers its processes in 32 bits: a larger number is none of them.
  if (process > 0xFFFFFFFFu) return false;
  HANDLE handle =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
  // Access denied: one this user may not look at.
  if (handle == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD exit_code = 0;
  const bool running = ::GetExitCodeProcess(handle, &exit_code) && exit_code == STILL_ACTIVE;
  ::CloseHandle(handle);
  return running;
}

void write_error_line(const char* text) {
  HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  ::WriteFile(errors, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  ::WriteFile(errors, "\r\n", 2, &written, nullptr);
}

}  // namespace zorvek
