#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvek {

// The program carries all text, paths included, as UTF-8; Windows takes and
// gives names and console text as UTF-16.

// UTF-16 of UTF-8 text. A byte that is no part of a valid sequence becomes
// U+FFFD.
std::wstring utf16_from_utf8(std::string_view text);

// UTF-8 of UTF-16 text from the system. A lone surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::wstring_view text);

}  // namespace zorvek
