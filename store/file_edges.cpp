/*
 * Reads what editors, tools and ended runs leave at a data file's edges. text_start maps a leading
 * byte-order mark to an encoding and the bytes to skip, and ctrl_z_at_end counts trailing Ctrl-Z
 * bytes. line_end_after picks the separator the next line needs, and TornTail checks bytes, fed
 * piece by piece, against a started "<prime>\r" followed by zeros.
 */
#include "store/file_edges.h"

#include <charconv>

#include "store/number_text.h"

namespace zorvek {
namespace {

// Ctrl-Z, which old DOS tools put at the end of a text file and which
// Windows' text mode reads as the end of it.
constexpr char kCtrlZ = '\x1A';

}  // namespace

TextStart text_start(std::string_view first_bytes) {
  if (first_bytes.starts_with("\xFF\xFE")) return {TextEncoding::kUtf16Le, 2};
  if (first_bytes.starts_with("\xFE\xFF")) return {TextEncoding::kUtf16Be, 2};
  if (first_bytes.starts_with(kByteOrderMark)) return {TextEncoding::kPlain, kByteOrderMark.size()};
  return {TextEncoding::kPlain, 0};
}

const char* encoding_name(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf16Le:
      return "UTF-16 LE";
    case TextEncoding::kUtf16Be:
      return "UTF-16 BE";
    case TextEncoding::kPlain:
      break;
  }
  return nullptr;
}

std::size_t ctrl_z_at_end(std::string_view tail) {
  std::size_t count = 0;
  while (count < tail.size() && tail[tail.size() - 1 - count] == kCtrlZ) ++count;
  return count;
}

std::string_view line_end_after(char last, std::string_view line_end) {
  if (last == '\n') return {};
  if (last == '\r') return "\n";
  return line_end;
}

TornTail::TornTail(std::uint32_t next_prime) {
  if (next_prime == 0) return;
  // The 16 bytes hold the ten digits of any 32-bit number plus '\r'; 11 gives "11\r", so
  // started_size_ is 3.
  char* end = std::to_chars(started_, started_ + sizeof started_, next_prime).ptr;
  *end++ = '\r';
  started_size_ = static_cast<std::size_t>(end - started_);
}

bool TornTail::take(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size() && fits_; ++i) {
    // With started "11\r", the bytes "1", "1", "\0" match twice, and then the zero turns on zeros_
    // and keeps fits_. Any nonzero byte out of place clears fits_ for good.
    if (!zeros_ && matched_ < started_size_ && bytes[i] == started_[matched_]) {
      ++matched_;
    } else {
      zeros_ = true;
      fits_ = bytes[i] == '\0';
    }
  }
  return fits_;
}

}  // namespace zorvek
