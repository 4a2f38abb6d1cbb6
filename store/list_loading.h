#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/status.h"
#include "store/list_files.h"
#include "store/prime_list.h"

namespace zorvek {

// Progress marks of the import: step = prime_count / 21, and a mark after the
// entry at index next_mark, which then advances by step. With fewer than 21
// primes the step is 0, so the only mark comes after index 0.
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

// Loads the list of the opened files into list, writing "Importiere
// Primzahlen:", the progress marks and a line end to console, and proves it
// as it reads: every counted entry must be the prime at its place, from 2
// on; a sieve makes the primes, on a second thread when in_parallel is set
// (and one can be had), while this one reads.
//
// Then it takes what only an ended run can have left and repairs it, each
// repair made before it is told in one line of notices (without "Hinweis: "
// and the full stop): entries after the counted ones that are the next
// primes are adopted up to the capacity (those beyond it are counted and
// kept); a count above the entries there goes on with those; a missing count
// file is rebuilt from the file; the start of a line cut short and zero
// bytes after the last whole line, and Ctrl-Z at the end, are cut off; a
// count file saved as UTF-16 or ending in Ctrl-Z is written anew. repaired
// is set when a file was changed.
//
// Fails, naming the line and the problem, with no file changed, when the
// list is not the first primes in order, when what follows it is anything
// else, or when it holds no prime at all; and when a repair fails.
Status load_list(ListFiles& files, std::ostream& console, PrimeList& list,
                 std::vector<std::string>& notices, bool& repaired, bool in_parallel = true);

}  // namespace zorvek
