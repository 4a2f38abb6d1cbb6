#include <windows.h>

#include <cstdio>

#include "platform/console_text_windows.h"
#include "platform/standard_streams.h"
#include "platform/windows_calls.h"
#include "platform/windows_errors.h"

namespace zorvek {
namespace {

// WriteFile, behind the hook where a test build fails it or makes it short.
BOOL write_console(HANDLE handle, std::string_view bytes, DWORD* written) {
  const Injected fault = injected_fault(Call::kConsole);
  if (fault.error != 0) {
    ::SetLastError(static_cast<DWORD>(fault.error));
    return FALSE;
  }
  if (fault.is_short) bytes = bytes.substr(0, fault.short_bytes);
  return ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), written, nullptr);
}

// Writes all of bytes to handle as they are, a short write retried.
Status write_all(HANDLE handle, bool output, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!write_console(handle, bytes, &written) || written == 0) {
      const DWORD error = ::GetLastError();
      return windows::error(Operation::kWrite, output ? "stdout" : "stderr",
                            error != 0 ? error : ERROR_WRITE_FAULT);
    }
    bytes.remove_prefix(written);
  }
  return {};
}

// Which of the standard handles (input, output, errors) were missing at start.
bool closed_at_start[3] = {};
constexpr DWORD kStandardHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

}  // namespace

void open_closed_standard_streams() {
  for (int stream = 0; stream < 3; ++stream) {
    HANDLE handle = ::GetStdHandle(kStandardHandles[stream]);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    closed_at_start[stream] = true;
    HANDLE null_device =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) ::SetStdHandle(kStandardHandles[stream], null_device);
  }
}

Status write_standard(StandardStream stream, std::string_view bytes) {
  const bool output = stream == StandardStream::kOutput;
  if (closed_at_start[output ? 1 : 2]) {
    return windows::error(Operation::kWrite, output ? "stdout" : "stderr", ERROR_INVALID_HANDLE);
  }
  HANDLE handle = ::GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  // A console gets the text as UTF-16, which reads right on any code page.
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    if (windows::fails(Call::kConsole) || !write_to_console(handle, bytes, true)) {
      const DWORD error = ::GetLastError();
      return windows::error(Operation::kWrite, output ? "stdout" : "stderr",
                            error != 0 ? error : ERROR_WRITE_FAULT);
    }
    return {};
  }
  // Each line end as text mode writes it, CR LF, a piece at a time in a
  // buffer of fixed size: writing must not need memory that may have run out.
  char piece[4096];
  std::size_t used = 0;
  for (char c : bytes) {
    if (used + 2 > sizeof piece) {
      if (Status status = write_all(handle, output, {piece, used}); !status.ok()) return status;
      used = 0;
    }
    if (c == '\n') piece[used++] = '\r';
    piece[used++] = c;
  }
  return write_all(handle, output, {piece, used});
}

// One byte at a time: fread would wait for a whole buffer from a console or a pipe.
Status read_standard_input(char* buffer, std::size_t, std::size_t& got) {
  got = 0;
  const int c = std::getc(stdin);
  if (c != EOF) {
    buffer[0] = static_cast<char>(c);
    got = 1;
    return {};
  }
  if (!std::ferror(stdin)) return {};
  const DWORD error = ::GetLastError();
  return windows::error(Operation::kRead, "stdin", error != 0 ? error : ERROR_READ_FAULT);
}

}  // namespace zorvek
