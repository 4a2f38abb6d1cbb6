#include "platform/console_buffer.h"

#include <cstring>

#include "platform/utf8.h"

namespace zorvek {

ConsoleBuffer::ConsoleBuffer(StandardStream stream) : stream_(stream) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

ConsoleBuffer::~ConsoleBuffer() { write_pending(true); }

bool ConsoleBuffer::write_pending(bool all) {
  const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // A character cut by a full buffer waits for its other bytes: a console
  // that takes UTF-16 must get it whole.
  const std::size_t whole = all ? pending.size() : whole_utf8_length(pending);
  if (whole > 0 && failure_.ok()) failure_ = write_standard(stream_, pending.substr(0, whole));
  // After a failure the text is dropped: the stream is bad, and so is the console.
  const std::size_t rest = pending.size() - whole;
  std::memmove(buffer_.data(), pending.data() + whole, rest);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  pbump(static_cast<int>(rest));
  return failure_.ok();
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (!write_pending(false)) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int ConsoleBuffer::sync() { return write_pending(false) ? 0 : -1; }

}  // namespace zorvek
