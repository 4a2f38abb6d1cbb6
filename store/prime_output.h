#pragma once

#include <cstdint>

#include "store/status.h"

namespace zorvek {

// The primes file opened for appending during a generation run.
struct PrimeOutput {
  int fd = -1;
  std::uint64_t size = 0;         // bytes in the file, all of them complete lines
  bool line_end_pending = false;  // the last entry has no line end yet
};

// Opens the primes file for appending, creating it if missing. Bytes past
// keep_size (a torn or unusable tail) are cut off first. With
// line_end_pending, the first prime written is preceded by a newline so that it
// does not run into the last entry.
Status open_prime_output(PrimeOutput& output, std::uint64_t keep_size, bool line_end_pending);

// Appends prime and a newline with one write, so each prime is in the file the
// moment it is known. When the write fails, the file is cut back to its last
// complete line and the error names the file and the reason.
Status append_prime(PrimeOutput& output, std::uint32_t prime);

// Closes the file; reports a failure of the close itself.
Status close_prime_output(PrimeOutput& output);

}  // namespace zorvek
