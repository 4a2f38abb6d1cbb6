#include "store/prime_output.h"

#include <charconv>

#include "store/data_files.h"

namespace zorvek {

Status open_prime_output(PrimeOutput& output, std::uint64_t keep_size) {
  bool missing = false;
  Status opened = open_data_file(kPrimesFile, FileAccess::kAppend, output.file, missing);
  if (!opened.ok()) return opened;
  if (Status status = file_size(output.file, kPrimesFile, output.size); !status.ok()) {
    return status;
  }
  if (output.size > keep_size) {
    if (Status status = cut_file(kPrimesFile, keep_size); !status.ok()) return status;
    output.size = keep_size;
  }
  // Whatever the last line ends in (a torn number, a lone carriage return, a
  // blank), the next prime must start on a line of its own.
  char last = '\n';
  if (output.size > 0) {
    File reading;
    std::size_t got = 0;
    Status status = open_data_file(kPrimesFile, FileAccess::kRead, reading, missing);
    if (status.ok()) status = read_at(reading, kPrimesFile, output.size - 1, &last, 1, got);
    if (!status.ok()) return status;
  }
  output.line_end_pending = last != '\n';
  return {};
}

Status append_prime(PrimeOutput& output, std::uint32_t prime) {
  char line[16];
  char* end = line;
  if (output.line_end_pending) end = std::copy(kLineEnd.begin(), kLineEnd.end(), end);
  end = std::to_chars(end, line + sizeof line, prime).ptr;
  end = std::copy(kLineEnd.begin(), kLineEnd.end(), end);
  std::size_t length = static_cast<std::size_t>(end - line);
  Status status = append_to(output.file, kPrimesFile, line, length, output.size);
  if (!status.ok()) {
    // A part of the line may have reached the file: cut back to the last whole line.
    cut_file(kPrimesFile, output.size);
    return status;
  }
  output.size += length;
  output.line_end_pending = false;
  return {};
}

Status close_prime_output(PrimeOutput& output) { return close_file(output.file, kPrimesFile); }

}  // namespace zorvek
