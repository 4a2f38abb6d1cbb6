/*
 * Turns UTF-8 into UTF-16 for a Windows console: write_to_console cuts the text into pieces of at
 * most kPiece bytes that end on a whole character, converts each into a stack array with optional
 * "\r\n" line ends, and hands it to write_wide. ConsoleBuffer gathers bytes in text_ and, on
 * overflow or sync, sends them through write_held.
 */
#include "platform/console_buffer_windows.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/text_windows.h"

namespace zorvek {
namespace {

// Bytes converted at a time: each becomes at most two UTF-16 units ("\n" as
// "\r\n"; four bytes of UTF-8 as a surrogate pair).
constexpr std::size_t kPiece = 256;

bool write_wide(HANDLE console, const wchar_t* text, std::size_t size) {
  // WriteConsoleW may take only part of the units; a call that takes none counts as failure, so
  // the loop cannot spin.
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
    // For example, 256 bytes ending in two bytes of a three-byte character give 254; those two
    // bytes start the next piece.
    std::size_t length = whole_utf8_length(text.substr(0, kPiece));
    // Only the start of a character left, never to be whole: it shows as U+FFFD.
    if (length == 0) length = std::min(text.size(), kPiece);
    std::string_view piece = text.substr(0, length);
    text.remove_prefix(length);

    wchar_t wide[2 * kPiece];
    std::size_t count = 0;
    while (!piece.empty()) {
      const std::size_t line_end = piece.find('\n');
      // find gives npos when no line end is left, so part takes the rest of the piece.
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

ConsoleBuffer::ConsoleBuffer(void* console) : console_(console) {
  setp(text_, text_ + sizeof text_);
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (!write_held()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int ConsoleBuffer::sync() { return write_held() ? 0 : -1; }

bool ConsoleBuffer::write_held() {
  const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  const std::size_t whole = whole_utf8_length(held);
  const bool written = write_to_console(console_, held.substr(0, whole), true);
  const std::size_t rest = held.size() - whole;
  // The bytes of a cut character move to the front, and pbump sets the put position after them;
  // the whole part is dropped even when the write failed.
  std::memmove(text_, held.data() + whole, rest);
  setp(text_, text_ + sizeof text_);
  pbump(static_cast<int>(rest));
  return written;
}

}  // namespace zorvek
