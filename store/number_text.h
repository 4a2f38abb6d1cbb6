#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvek {

// The UTF-8 byte-order mark a text editor (Notepad) may put before a text:
// either data file's (text_start) or an answer's; it is read past.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// White space as formatted extraction skips it: blank, tab, newline, vertical
// tab, form feed and carriage return (files from Windows end lines in "\r\n").
constexpr bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

// Result of reading one token as an unsigned 32-bit decimal number.
enum class NumberCheck { kValid, kNotANumber, kTooLarge };

// Checks that text is only decimal digits and fits 32 bits; stores the value in value.
inline NumberCheck parse_u32(std::string_view text, std::uint32_t& value) {
  if (text.empty()) return NumberCheck::kNotANumber;
  for (char c : text) {
    if (c < '0' || c > '9') return NumberCheck::kNotANumber;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) return NumberCheck::kTooLarge;
  return end == text.data() + text.size() ? NumberCheck::kValid : NumberCheck::kNotANumber;
}

}  // namespace zorvek
