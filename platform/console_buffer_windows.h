#pragma once

#include <streambuf>
#include <string_view>

namespace zorvek {

// Writes UTF-8 text to a Windows console as UTF-16 (WriteConsoleW), so that
// it shows right whatever the console's code page; with line_ends each "\n"
// goes as "\r\n", as the C runtime writes text. Takes no memory from the heap,
// so that running out of memory can still be told. Returns false when the
// console did not take all of it.
bool write_to_console(void* console, std::string_view text, bool line_ends);

// The stream buffer for std::cout or std::cerr on a Windows console: the UTF-8
// text put into it reaches the console through write_to_console, with "\r\n"
// line ends, when it is flushed or full. A character cut by a full buffer
// waits there for its other bytes. When the console does not take the text,
// sync() and overflow() fail, and so the stream goes bad.
class ConsoleBuffer final : public std::streambuf {
 public:
  // REQUIRES: console is a console output handle that outlives the buffer.
  explicit ConsoleBuffer(void* console);

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes the text held but a character not yet whole, which stays in front.
  bool write_held();

  void* console_;
  char text_[1024];
};

}  // namespace zorvek
