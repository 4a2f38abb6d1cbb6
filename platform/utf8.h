#pragma once

#include <cstddef>
#include <string_view>

namespace zorvek {

// How many bytes at the start of text end on a whole UTF-8 character: the
// rest, at most three bytes, starts a character whose other bytes are still
// to come. Bytes that are no UTF-8 at all count as whole.
inline std::size_t whole_utf8_length(std::string_view text) {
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
    return length > back ? size - back : size;
  }
  return size;
}

}  // namespace zorvek
