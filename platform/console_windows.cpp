#include <windows.h>

#include "platform/console.h"

namespace zorvek {

bool console_uses_utf8() { return output_is_terminal() && ::GetConsoleOutputCP() == CP_UTF8; }

bool output_is_terminal() {
  DWORD mode = 0;
  // A file or a pipe has no console mode.
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool output_in_foreground() { return true; }

std::size_t terminal_width() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 80;
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 80;
}

void write_to_terminal(std::string_view text) {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!text.empty()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(text.size() > 65536 ? 65536 : text.size());
    if (!::WriteFile(output, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace zorvek
