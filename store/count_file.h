#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace zorvek {

// The count file as it is on disk: as read at the start of a run, and as
// written since (save_count_file).
struct CountFile {
  bool missing = false;
  std::string bytes;  // as they are in the file
  std::string text;   // its text: no byte-order mark, UTF-16 decoded, no Ctrl-Z at the end
  const char* encoding = nullptr;  // "UTF-16 LE" or "UTF-16 BE" when it was such, else null
  bool ended_in_ctrl_z = false;    // one or more Ctrl-Z (0x1A) ended it, as DOS tools leave them
  std::uint32_t prime_count = 0;
  std::uint32_t capacity = 0;
};

// Sets text, encoding and ended_in_ctrl_z from bytes: a UTF-8 byte-order mark
// is dropped, UTF-16 with its byte-order mark (as Notepad saves "Unicode") is
// decoded, and Ctrl-Z at the end is read as the end, as Windows' text mode
// does. Fails with kDamaged for UTF-16 holding other characters than ASCII
// (kCountInUtf16, with the encoding), and for zero bytes (UTF-16 without a
// byte-order mark: kCountHasZeroBytes).
Status decode_count_file(CountFile& count);

// Reads the two numbers of text into prime_count and capacity: exactly two
// unsigned 32-bit decimal numbers, separated and maybe surrounded by white
// space. Fails with kDamaged, and the finding with the entry or numbers at
// fault, on anything else, on a capacity of 0 or below the count, and on a
// count above the number of primes below 2^32.
Status parse_count_file(CountFile& count);

// The count file's bytes as the program writes them: prime_count, a line
// end (kLineEnd), capacity, no line end after it.
std::string count_file_text(std::uint32_t prime_count, std::uint32_t capacity);

}  // namespace zorvek
