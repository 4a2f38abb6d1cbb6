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

void write_error_line(const char* text) {
  HANDLE errors = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  ::WriteFile(errors, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  ::WriteFile(errors, "\r\n", 2, &written, nullptr);
}

}  // namespace zorvek
