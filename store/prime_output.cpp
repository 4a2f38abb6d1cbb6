#include "store/prime_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "store/data_files.h"
#include "store/file_io.h"

namespace zorvek {

Status open_prime_output(PrimeOutput& output, std::uint64_t keep_size) {
  bool missing = false;
  Status opened = open_data_file(kPrimesFile, O_RDWR | O_APPEND | O_CREAT, output.fd, missing);
  if (!opened.ok()) return opened;
  struct stat info;
  if (::fstat(output.fd, &info) != 0) return file_error("Fehler beim Oeffnen", kPrimesFile, errno);
  output.size = static_cast<std::uint64_t>(info.st_size);
  if (output.size > keep_size) {
    if (::ftruncate(output.fd, static_cast<off_t>(keep_size)) != 0) {
      return file_error("Fehler beim Kuerzen", kPrimesFile, errno);
    }
    output.size = keep_size;
  }
  // Whatever the last line ends in (a torn number, a lone carriage return, a
  // blank), the next prime must start on a line of its own.
  char last = '\n';
  if (output.size > 0 && ::pread(output.fd, &last, 1, static_cast<off_t>(output.size - 1)) != 1) {
    return file_error("Fehler beim Lesen", kPrimesFile, errno);
  }
  output.line_end_pending = last != '\n';
  return {};
}

Status append_prime(PrimeOutput& output, std::uint32_t prime) {
  char line[16];
  char* end = line;
  if (output.line_end_pending) *end++ = '\n';
  end = std::to_chars(end, line + sizeof line, prime).ptr;
  *end++ = '\n';
  std::size_t length = static_cast<std::size_t>(end - line);
  Status status = write_all(output.fd, line, length, output.size, kPrimesFile);
  if (!status.ok()) {
    // A part of the line may have reached the file: cut back to the last whole line.
    while (::ftruncate(output.fd, static_cast<off_t>(output.size)) != 0 && errno == EINTR) {
    }
    return status;
  }
  output.size += length;
  output.line_end_pending = false;
  return {};
}

Status close_prime_output(PrimeOutput& output) {
  if (output.fd < 0) return {};
  int result = ::close(output.fd);
  output.fd = -1;
  if (result != 0 && errno != EINTR) return file_error("Fehler beim Schreiben", kPrimesFile, errno);
  return {};
}

}  // namespace zorvek
