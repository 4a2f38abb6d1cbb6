/*
 * Converts text between UTF-8 and UTF-16 with the Windows calls in two passes each: a call with no
 * buffer returns the length needed, and a second call fills a string of that length. Also finds
 * where UTF-8 text ends on a whole character.
 */
#include "platform/text_windows.h"

#include <windows.h>

namespace zorvek {

std::wstring utf16_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Sizing from the input's length rather than a terminator leaves no trailing null in the result.
  std::wstring wide(
      static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
      L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string utf8_from_utf16(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::string narrow(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.data(), size,
                                                                    nullptr, 0, nullptr, nullptr)),
                     '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(),
                        static_cast<int>(narrow.size()), nullptr, nullptr);
  return narrow;
}

std::size_t whole_utf8_length(std::string_view text) {
  // The last character starts at most three bytes before the end.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = byte >= 0xF8   ? 1
                               : byte >= 0xF0 ? 4
                               : byte >= 0xE0 ? 3
                               : byte >= 0xC0 ? 2
                                              : 1;
    // With text ending in bytes E2 82, back 2 finds the lead byte 0xE2 of length 3, and 3 > 2, so
    // the result is size - 2.
    return length > back ? size - back : size;
  }
  return size;
}

}  // namespace zorvek
