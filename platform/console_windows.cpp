#include <windows.h>

#include <iostream>
#include <string_view>

#include "platform/console.h"
#include "platform/console_text_windows.h"

namespace zorvek {
namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  // A file or a pipe has no console mode.
  return ::GetConsoleMode(handle, &mode) != 0;
}

// Whether the console goes when this process ends: it was made for this
// process alone, and the dialogue ran on it (not from a pipe or into a file).
bool console_closes_with_process() {
  char forced[2] = "";
  if (::GetEnvironmentVariableA("ZORVEK_WAIT_FOR_ENTER", forced, sizeof forced) == 1) {
    return forced[0] == '1';
  }
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1 &&
         is_console(::GetStdHandle(STD_INPUT_HANDLE)) &&
         is_console(::GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace

// Every text to a console goes as UTF-16 (write_standard, write_to_terminal),
// so the frame's own characters show right on any code page.
bool console_uses_utf8() { return output_is_terminal(); }

bool output_is_terminal() { return is_console(::GetStdHandle(STD_OUTPUT_HANDLE)); }

bool output_in_foreground() { return true; }

std::size_t terminal_width() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 80;
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 80;
}

void write_to_terminal(std::string_view text) {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_console(output)) {
    write_to_console(output, text, false);
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(text.size() > 65536 ? 65536 : text.size());
    if (!::WriteFile(output, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

void wait_before_console_closes(std::string_view prompt) {
  if (!console_closes_with_process()) return;
  std::cout.flush();
  std::cerr.flush();
  // The console itself, whatever standard input and output are.
  HANDLE keys =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (keys != INVALID_HANDLE_VALUE && screen != INVALID_HANDLE_VALUE) {
    // Keys pressed during the run must not close the window before it is read.
    ::FlushConsoleInputBuffer(keys);
    // The prompt starts a line of its own: a completed run's output ends in
    // the closing row of asterisks, with no line end after it.
    CONSOLE_SCREEN_BUFFER_INFO at{};
    const bool mid_line = ::GetConsoleScreenBufferInfo(screen, &at) && at.dwCursorPosition.X != 0;
    if ((!mid_line || write_to_console(screen, "\n", true)) &&
        write_to_console(screen, prompt, true)) {
      wchar_t typed[64];
      DWORD count = 0;
      // Line input hands over whole lines; without it, keys come one by one.
      // Ctrl-C or a closed console ends the read with nothing.
      while (::ReadConsoleW(keys, typed, 64, &count, nullptr) && count > 0 &&
             std::wstring_view(typed, count).find_first_of(L"\r\n") == std::wstring_view::npos) {
      }
    }
  }
  if (keys != INVALID_HANDLE_VALUE) ::CloseHandle(keys);
  if (screen != INVALID_HANDLE_VALUE) ::CloseHandle(screen);
}

}  // namespace zorvek
