#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvek {

// A token shortened and stripped of unprintable bytes, for quoting in a message.
inline std::string quote_token(std::string_view text) {
  constexpr std::size_t kShown = 24;
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    char c = text[i];
    quoted += (c >= 0x20 && c < 0x7f) ? c : '?';
  }
  if (text.size() > kShown) quoted += "...";
  quoted += '"';
  return quoted;
}

}  // namespace zorvek
