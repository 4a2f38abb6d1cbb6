#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"
#include "store/count_file.h"

namespace zorvek {

// The two data files of the current directory, owned by one run from its
// start to its end, each reached from the directory the run started in
// (never by a path from the root, so that a deep, locked, renamed or
// remade directory cannot lead a write elsewhere): the primes file open
// once, for reading, appending and cutting; the count file read once and
// replaced where it really lives.
struct ListFiles {
  File directory;       // the run's directory, opened as "."
  File directory_lock;  // before the files, so that it is given up last
  File primes;
  std::uint64_t primes_size = 0;      // its bytes: where the next prime goes
  std::uint64_t data_begin = 0;       // past a byte-order mark
  std::uint64_t data_end = 0;         // before Ctrl-Z at the end
  std::string_view pending_line_end;  // goes before the next prime: the last line has none
  bool created = false;               // this run made the files (a first run)
  std::uint32_t appended = 0;         // primes this run appended

  CountFile count;
  File count_directory;    // where the count file really lives, a link to it followed
  std::string count_name;  // its name there

  FileIdentity primes_identity;  // the file the primes file's name leads to
  FileIdentity count_identity;   // the same of the count file, when there is one
  // Scratch files of a run that was ended while it replaced the count file,
  // removed by this run (their names).
  std::vector<std::string> removed_scratch_files;
};

// Opens the data files for a run, so that everything that could refuse the
// run is found now, before any work:
// - only one run at a time works in this directory, and on this primes file
//   (reached through any link): another one fails at the lock
//   (kLockingDirectory, kLockingList, with the reason kLocked), and so does
//   a run that finds the list locked by another program (kInUse: a backup
//   tool);
// - each file must be a regular file (or a link to one), the primes file
//   one that can be appended to, the count file one that can be replaced
//   where it lives (found by check_replaceable: not write-protected, no
//   mount point, room for it, ...) and has no second name, which replacing
//   would cut off; the two names must not lead to one file (through a link
//   or a second name), which replacing the count would overwrite the list;
// - a missing or blank primes file (white space only) starts a first run
//   only while the count file is missing or names 0 primes: then both are
//   made anew (primes file 2, 3, 5, 7; count file 4 and 4000000) and created
//   is set. While the count file names primes, nothing is changed and the
//   run is refused (kPrimesMissing, kPrimesBlank);
// - the count file must hold its two numbers (parse_count_file);
// - a primes file saved as UTF-16 is refused.
// Each failure carries what happened as data: the finding and its values
// (the data file being opened, kOpeningDataFile; the directory where the
// count file cannot be replaced, kCountNotReplaceable; a refusal; what a
// file holds), the system's reason, and on most files_unchanged. Nothing
// has been changed then, but by a first run that failed halfway. Once
// nothing refuses the run, the scratch files that an ended run left beside
// the count file are removed (remove_stale_scratch_files) and named in
// removed_scratch_files.
Status open_list_files(ListFiles& files);

// Cuts the primes file back to its first size bytes (a repair) and notes
// which line end the next prime needs before it.
Status cut_primes_file(ListFiles& files, std::uint64_t size);

// Appends prime and a line end (kLineEnd) to the primes file with one write,
// after the line end the last line still needs, so each prime is in the file
// the moment it is known. When the write fails, the file is cut back to its
// last whole line; should that cut fail too, the part written stays as a
// torn last line, which the next run cuts off. Every 65536 primes it fails,
// as save_count_file would, when primzahlen.dat no longer names the file:
// a run into a file replaced under its name ends soon, not at its target.
Status append_prime(ListFiles& files, std::uint32_t prime);

// Whether the names still lead to the files the run opened: primzahlen.dat
// (links followed) to the file it appends to, and config.dat to the bytes
// it read (or still to nothing). Another program may have replaced either
// by rename (a sync tool, an editor), moved or removed it, or the whole
// directory. Call before the work; refuses (kRefused) with the finding
// kListMovedWhileAsking or kCountChangedWhileAsking.
Status check_list_files_in_place(const ListFiles& files);

// Writes the count file as count_file_text gives it, through replace_file
// where it really lives, once the primes file is flushed to disk (so the
// count never names primes a power cut could take); a file that holds
// exactly those bytes already is left alone. Refused, and nothing written,
// when the names no longer lead to the run's files (as
// check_list_files_in_place, with kListMovedWhileWorking or
// kCountChangedWhileWorking): a count saved then would name primes that are
// not in the file under the name, or write over another program's change.
Status save_count_file(ListFiles& files, std::uint32_t prime_count, std::uint32_t capacity);

// Whether content is what a scratch file of the count file can hold when a
// run was ended at any moment while it had one: the start of a count
// file's text (either line end), or zeros (the check before the work).
bool is_left_scratch_content(std::string_view content);

// Closes the primes file; a failure of the close itself is reported.
Status close_list_files(ListFiles& files);

}  // namespace zorvek
