#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A data file's edges, read the same way for both files: what editors and
// tools leave at a text file's start and end, and what a run leaves at its
// end when it is ended while it writes a line.
namespace zorvek {

// How a file's first bytes say its text is stored.
enum class TextEncoding {
  kPlain,    // ASCII or UTF-8, with or without a byte-order mark
  kUtf16Le,  // with its byte-order mark, as Notepad saves "Unicode"
  kUtf16Be,
};

struct TextStart {
  TextEncoding encoding;
  std::size_t mark_bytes;  // the byte-order mark's, to skip (none: 0)
};

// What the first bytes of a file (at least its first three, where it has
// them) say of its text.
TextStart text_start(std::string_view first_bytes);

// "UTF-16 LE" or "UTF-16 BE", for a message; null for kPlain.
const char* encoding_name(TextEncoding encoding);

// How many of tail's last bytes are Ctrl-Z (0x1A), which DOS tools leave and
// Windows' text mode reads as the end of the text.
std::size_t ctrl_z_at_end(std::string_view tail);

// The line end the next line needs after a text whose last byte is last, on
// a system whose own line end is line_end (kLineEnd; a parameter, so that
// each system's rule is tested on every system): none after a line feed, a
// line feed after a carriage return (the line end was cut between them, and
// a whole one would leave an empty line), line_end after anything else.
std::string_view line_end_after(char last, std::string_view line_end);

// Judges, a piece at a time, whether the bytes after a list's last whole
// line are what a run leaves when it is ended while it writes the next
// line: the start of that line, "<next prime>\r\n" or "<next prime>\n" short
// of its line feed (maybe none of it), then nothing but zero bytes (blocks
// the system had not yet written). With next prime 0 (none is left), only
// zero bytes.
class TornTail {
 public:
  explicit TornTail(std::uint32_t next_prime);

  // Takes the next piece of the bytes; false once they are anything else.
  bool take(std::string_view bytes);

  bool is_torn() const { return fits_; }

 private:
  char started_[16];  // the line being written, short of its line feed
  std::size_t started_size_ = 0;
  std::size_t matched_ = 0;
  bool zeros_ = false;  // past the started line: only zero bytes may follow
  bool fits_ = true;
};

}  // namespace zorvek
