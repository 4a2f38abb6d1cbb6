#include "platform/input_buffer.h"

#include "platform/standard_streams.h"

namespace zorvek {

InputBuffer::int_type InputBuffer::underflow() {
  if (gptr() == egptr()) {
    std::size_t got = 0;
    // A failure reads as the end: the question then says the input ended.
    if (!read_standard_input(buffer_.data(), buffer_.size(), got).ok() || got == 0) {
      return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
  }
  return traits_type::to_int_type(*gptr());
}

}  // namespace zorvek
