#pragma once

#include <cstdint>

#include "platform/files.h"
#include "platform/status.h"

namespace zorvek {

// The primes file opened for appending during a generation run.
struct PrimeOutput {
  File file;
  std::uint64_t size = 0;         // bytes in the file, all of them complete lines
  bool line_end_pending = false;  // the file does not end with a line feed yet
};

// Opens the primes file for appending, creating it if missing, as
// open_data_file does. Bytes past keep_size (a torn tail) are cut off first.
// When the file then does not end with a line feed, the first prime written is
// preceded by one, so that it does not run into the last line.
Status open_prime_output(PrimeOutput& output, std::uint64_t keep_size);

// Appends prime and a line end (kLineEnd) with one write, so each prime is in
// the file the moment it is known. When the write fails, the file is cut back to its last
// complete line and the error names the file and the reason.
Status append_prime(PrimeOutput& output, std::uint32_t prime);

// Closes the file; reports a failure of the close itself.
Status close_prime_output(PrimeOutput& output);

}  // namespace zorvek
