#pragma once

#include <cstdint>
#include <functional>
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

// What loading tells as it goes: the import began (before the first entry
// is read), a progress mark is due, the counted list has been read.
enum class ImportEvent { kStarted, kMark, kEnded };
using ImportListener = std::function<void(ImportEvent event)>;

// The repairs loading made, each only what an ended run (or a Windows tool)
// can leave; all zero or false when none was needed.
struct Repairs {
  std::uint64_t cut_bytes = 0;    // cut from the primes file's end: a torn line, zero bytes
  bool cut_stale = false;         // and more than that: what follows a gap past the counted list
  bool primes_ctrl_z = false;     // Ctrl-Z (0x1A) removed from the primes file's end
  std::uint32_t adopted = 0;      // the next primes after the counted ones, taken in
  std::uint32_t beyond = 0;       // next primes past the capacity: kept in the file, not counted
  bool count_rebuilt = false;     // the count file was missing and was made from the list
  std::uint32_t count_named = 0;  // as the count file named more primes than the list has: it
                                  // named this many (0: it did not)
  const char* count_encoding = nullptr;  // it was in this encoding, and written anew as text
  bool count_ctrl_z = false;             // Ctrl-Z removed from its end
  bool count_written = false;            // the count file was written

  // Whether a file was changed.
  bool any() const { return cut_bytes > 0 || primes_ctrl_z || count_written; }
};

// Loads the list of the opened files into list and proves it as it reads:
// every counted entry must be the prime at its place, from 2 on; a sieve
// makes the primes, on a second thread when in_parallel is set (and one can
// be had), while this one reads. listener hears of the import's start, each
// progress mark (start_progress) and its end.
//
// Then it takes what only an ended run can have left and repairs it, and
// says so in repairs: entries after the counted ones that are the next
// primes are adopted up to the capacity (those beyond it are counted and
// kept); a count above the entries there goes on with those; a missing count
// file is rebuilt from the file; the start of a line cut short and zero
// bytes after the last whole line, and Ctrl-Z at the end, are cut off, and
// with a count file, anything at all after the counted list and the next
// primes that follow it (no byte there was ever made to last: a power cut
// may leave zero bytes before later pages, or stale bytes of other files);
// a count file saved as UTF-16 or ending in Ctrl-Z is written anew.
//
// Fails with kDamaged, the line and the finding (the entry, the values at
// fault), with no file changed, when the counted list is not the first
// primes in order, when what follows a list without a count file is
// anything else, or when it holds no prime at all; and when a repair fails
// (repairs then holds those made). Throws std::bad_alloc when memory runs
// out.
Status load_list(ListFiles& files, const ImportListener& listener, PrimeList& list,
                 Repairs& repairs, bool in_parallel = true);

}  // namespace zorvek
