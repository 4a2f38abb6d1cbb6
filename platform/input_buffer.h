#pragma once

#include <array>
#include <streambuf>

namespace zorvek {

// A stream buffer that reads standard input through read_standard_input,
// so that an input the parent left non-blocking is waited on instead of
// being taken for its end. A failed read ends the input, as its end does.
// Put in place of std::cin's buffer for the run.
class InputBuffer : public std::streambuf {
 public:
  InputBuffer() = default;
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

 protected:
  int_type underflow() override;

 private:
  std::array<char, 4096> buffer_;
};

}  // namespace zorvek
