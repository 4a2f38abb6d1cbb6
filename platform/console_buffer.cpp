#include "platform/console_buffer.h"

namespace zorvek {

ConsoleBuffer::ConsoleBuffer(StandardStream stream) : stream_(stream) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

ConsoleBuffer::~ConsoleBuffer() { write_pending(); }

bool ConsoleBuffer::write_pending() {
  const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (pending.empty()) return failure_.ok();
  // After a failure the text is dropped: the stream is bad, and so is the console.
  if (!failure_.ok()) return false;
  failure_ = write_standard(stream_, pending);
  return failure_.ok();
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (!write_pending()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int ConsoleBuffer::sync() { return write_pending() ? 0 : -1; }

}  // namespace zorvek
