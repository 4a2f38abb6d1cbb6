#include "store/prime_import.h"

#include <algorithm>
#include <cassert>

#include "store/data_files.h"
#include "store/number_text.h"

namespace zorvek {

ImportProgress start_progress(std::uint32_t prime_count) {
  std::uint32_t step = prime_count / 21;
  return ImportProgress{step, step};
}

std::string check_list_entry(std::string_view text, std::uint32_t index, std::uint32_t previous,
                             std::uint32_t& value) {
  switch (parse_u32(text, value)) {
    case NumberCheck::kNotANumber:
      return quote_token(text) + " ist keine Zahl";
    case NumberCheck::kTooLarge:
      return quote_token(text) + " ist groesser als 4294967295";
    case NumberCheck::kValid:
      break;
  }
  if (value == 0) return "0 ist keine Primzahl";
  if (index == 0 && value != 2)
    return "die erste Primzahl muss 2 sein, gefunden " + std::to_string(value);
  if (index > 0 && value <= previous) {
    return std::to_string(value) + " ist nicht groesser als der vorige Eintrag " +
           std::to_string(previous);
  }
  return {};
}

Status primes_file_error(std::uint64_t line, const std::string& problem) {
  return failure(std::string("Fehler in ") + kPrimesFile + ", Zeile " + std::to_string(line) +
                 ": " + problem);
}

ImportResult import_primes(std::span<std::uint32_t> primes, std::uint32_t prime_count,
                           std::ostream& console) {
  assert(prime_count <= primes.size());
  // Bounded by the array whatever the caller passed: no entry is stored past its end.
  prime_count = static_cast<std::uint32_t>(std::min<std::size_t>(prime_count, primes.size()));
  ImportResult result;
  EntryReader reader;
  result.status = open_entry_reader(reader, kPrimesFile);
  if (!result.status.ok()) return result;
  result.file_size = reader.file_size;
  result.keep_size = reader.file_size;

  console << "Importiere Primzahlen:" << std::flush;
  ImportProgress progress = start_progress(prime_count);
  std::uint32_t previous = 0;
  Entry entry;
  bool found = false;
  while (result.entries_read < prime_count) {
    // The first entry and anything unusual go the careful way; runs of plain
    // lines are taken in bulk, up to the next progress mark.
    if (result.entries_read > 0) {
      std::uint32_t up_to =
          progress.next_mark >= result.entries_read ? progress.next_mark + 1 : prime_count;
      if (up_to > prime_count) up_to = prime_count;
      std::size_t taken = take_simple_numbers(reader, primes.data() + result.entries_read,
                                              up_to - result.entries_read, previous);
      if (taken > 0) {
        result.torn_entry_accepted = false;
        result.entries_read += static_cast<std::uint32_t>(taken);
        if (take_progress_mark(progress, result.entries_read - 1)) console << '.' << std::flush;
        continue;
      }
    }
    std::uint32_t value = 0;
    result.status = next_entry(reader, entry, found);
    if (!result.status.ok() || !found) break;
    std::string problem = check_list_entry(entry.text, result.entries_read, previous, value);
    if (!problem.empty()) {
      // A torn last entry is a write cut short: the list simply ends before it.
      if (!entry.complete) {
        result.keep_size = entry.offset;
      } else {
        result.status = primes_file_error(entry.line, problem);
      }
      break;
    }
    result.torn_entry_accepted = !entry.complete;
    primes[result.entries_read] = value;
    previous = value;
    if (take_progress_mark(progress, result.entries_read)) console << '.' << std::flush;
    ++result.entries_read;
  }
  result.resume_offset = reader.buffer_offset + reader.begin;
  result.resume_line = reader.line;
  console << std::endl;
  return result;
}

}  // namespace zorvek
