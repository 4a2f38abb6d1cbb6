#include "platform/console_text_windows.h"

#include <windows.h>

#include <algorithm>

#include "platform/utf8.h"

namespace zorvek {
namespace {

// Bytes converted at a time: each becomes at most two UTF-16 units ("\n" as
// "\r\n"; four bytes of UTF-8 as a surrogate pair).
constexpr std::size_t kPiece = 256;

bool write_wide(HANDLE console, const wchar_t* text, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteConsoleW(console, text, static_cast<DWORD>(size), &written, nullptr) ||
        written == 0) {
      return false;
    }
    text += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool write_to_console(void* console, std::string_view text, bool line_ends) {
  while (!text.empty()) {
    std::size_t length = whole_utf8_length(text.substr(0, kPiece));
    // Only the start of a character left, never to be whole: it shows as U+FFFD.
    if (length == 0) length = std::min(text.size(), kPiece);
    std::string_view piece = text.substr(0, length);
    text.remove_prefix(length);

    wchar_t wide[2 * kPiece];
    std::size_t count = 0;
    while (!piece.empty()) {
      const std::size_t line_end = piece.find('\n');
      const std::size_t part = std::min(line_end, piece.size());
      if (part > 0) {
        count += static_cast<std::size_t>(
            ::MultiByteToWideChar(CP_UTF8, 0, piece.data(), static_cast<int>(part), wide + count,
                                  static_cast<int>(2 * kPiece - count)));
      }
      piece.remove_prefix(part);
      if (!piece.empty()) {
        if (line_ends) wide[count++] = L'\r';
        wide[count++] = L'\n';
        piece.remove_prefix(1);
      }
    }
    if (!write_wide(static_cast<HANDLE>(console), wide, count)) return false;
  }
  return true;
}

}  // namespace zorvek
