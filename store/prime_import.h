#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "store/entry_reader.h"
#include "store/status.h"

namespace zorvek {

// Progress marks of the import: step = prime_count / 21, and a mark after the
// entry at index next, which then advances by step. With fewer than 21 primes
// the step is 0, so the only mark comes after index 0.
struct ImportProgress {
  std::uint32_t progress_step;
  std::uint32_t next_mark;
};

ImportProgress start_progress(std::uint32_t prime_count);

// Whether a mark follows the entry at index; advances the next mark if so.
inline bool take_progress_mark(ImportProgress& progress, std::uint32_t index) {
  if (index != progress.next_mark) return false;
  progress.next_mark += progress.progress_step;
  return true;
}

// Checks one entry of the list at index, coming after previous (unused for
// index 0): a decimal number from 1 to 4294967295, 2 at index 0, and greater than
// previous. Returns an empty string and sets value when valid, else the problem.
std::string check_list_entry(std::string_view text, std::uint32_t index, std::uint32_t previous,
                             std::uint32_t& value);

// "Fehler in primzahlen.dat, Zeile <line>: <problem>".
Status primes_file_error(std::uint64_t line, const std::string& problem);

// What the import found beyond the entries it read.
struct ImportResult {
  Status status;
  std::uint32_t entries_read = 0;    // below prime_count when the file holds fewer
  bool torn_entry_accepted = false;  // the last entry read has no line end after it
  std::uint64_t resume_offset = 0;   // where the entries after those read begin
  std::uint64_t resume_line = 1;
  // Bytes of the file that hold the list; the rest is cut before appending.
  std::uint64_t keep_size = 0;
  std::uint64_t file_size = 0;
};

// Reads the first prime_count entries of the primes file into primes, writing
// "Importiere Primzahlen:", the progress marks and a line end to console.
// An entry that is not valid fails with the line and the problem, except a
// torn last entry, which is then left out as if missing (and cut later).
// Requires prime_count <= primes.size().
ImportResult import_primes(std::span<std::uint32_t> primes, std::uint32_t prime_count,
                           std::ostream& console);

}  // namespace zorvek
