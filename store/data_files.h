#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/status.h"

namespace zorvek {

inline constexpr const char* kPrimesFile = "primzahlen.dat";
inline constexpr const char* kCountFile = "config.dat";
inline constexpr std::uint32_t kDefaultCapacity = 4000000;

// First run: when the primes file is missing, or holds no number (only white
// space, maybe after a byte-order mark) while the count file is missing or
// names 0 primes, writes two empty lines and "Erzeuge Ausgabe- und
// Config-Datei" to console, then creates the primes file with the lines 2, 3,
// 5, 7 and the count file with 4 and 4000000 (each line ending in kLineEnd),
// replacing any count file there. Otherwise touches nothing. Fails when the
// primes file holds no number while the count file names primes (they would
// be lost), when either file is there but no regular file, when the primes
// file cannot be read, or when a file cannot be written.
Status ensure_data_files(std::ostream& console);

// Whether the count file can be replaced in the current directory, found by
// creating (and removing) the file it is written to first. Fails, naming the
// directory and the reason, when it cannot: then nothing should be computed.
Status check_count_file_replaceable();

// What the count file says.
struct CountFile {
  bool missing = false;
  std::string content;  // the file's bytes as read
  std::uint32_t prime_count = 0;
  std::uint32_t capacity = 0;
};

// Reads the count file: exactly two unsigned 32-bit numbers separated and
// optionally surrounded by white space, maybe after a byte-order mark. Fails, naming the file, on
// anything else, on a capacity of 0 or below the count, and on a count above the number of primes
// below 2^32. A missing file is no failure: count.missing is set.
Status read_count_file(CountFile& count);

// The count file's bytes: prime_count, a line end (kLineEnd), capacity, no
// line end after it.
std::string count_file_text(std::uint32_t prime_count, std::uint32_t capacity);

// Writes the count file as count_file_text gives it, replacing the old file
// only once the new one is complete on disk.
Status write_count_file(std::uint32_t prime_count, std::uint32_t capacity);

}  // namespace zorvek
