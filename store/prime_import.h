#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "platform/status.h"
#include "store/entry_reader.h"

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

// What the import read.
struct ImportResult {
  Status status;
  std::uint32_t entries_read = 0;  // below prime_count when the file holds fewer
  // Where the bytes after the entries read begin: what follows the list.
  std::uint64_t resume_offset = 0;
  std::uint64_t resume_line = 1;
  std::uint64_t file_size = 0;
};

// Reads the first prime_count entries of the primes file into primes, writing
// "Importiere Primzahlen:", the progress marks and a line end to console, and
// proves them: they must be the first primes, in order, from 2 on. Fails,
// naming the line and the problem, at the first entry that is no number, does
// not ascend, or is not the prime at its place. An invalid last entry with no
// line end after it ends the reading without a failure (it may be a write cut
// short); it is where resume_offset points. The proof runs on a second thread
// while the file is read when prove_in_parallel is set and one can be had.
// Requires prime_count <= primes.size().
ImportResult import_primes(std::span<std::uint32_t> primes, std::uint32_t prime_count,
                           std::ostream& console, bool prove_in_parallel = true);

}  // namespace zorvek
