#include "store/prime_import.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "store/data_files.h"
#include "store/list_proof.h"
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

namespace {

// Entries read between two hand-overs to the proof.
constexpr std::uint32_t kPublishEvery = 4096;

// The line of the entry at index, found by reading the file again: only to
// name the place of a fault the proof found. 0 when the file cannot be read again.
std::uint64_t line_of_entry(std::uint32_t index) {
  EntryReader reader;
  if (!open_entry_reader(reader, kPrimesFile).ok()) return 0;
  std::vector<std::uint32_t> skipped(kPublishEvery);
  std::uint32_t read = 0;
  std::uint32_t previous = 0;
  Entry entry;
  bool found = false;
  while (read < index) {
    if (read > 0) {
      std::size_t room = std::min<std::uint32_t>(index - read, kPublishEvery);
      std::size_t taken = take_simple_numbers(reader, skipped.data(), room, previous);
      read += static_cast<std::uint32_t>(taken);
      if (taken > 0) continue;
    }
    if (!next_entry(reader, entry, found).ok() || !found) return 0;
    parse_u32(entry.text, previous);
    ++read;
  }
  if (!next_entry(reader, entry, found).ok() || !found) return 0;
  return entry.line;
}

}  // namespace

ImportResult import_primes(std::span<std::uint32_t> primes, std::uint32_t prime_count,
                           std::ostream& console, bool prove_in_parallel) {
  assert(prime_count <= primes.size());
  // Bounded by the array whatever the caller passed: no entry is stored past its end.
  prime_count = static_cast<std::uint32_t>(std::min<std::size_t>(prime_count, primes.size()));
  ImportResult result;
  EntryReader reader;
  result.status = open_entry_reader(reader, kPrimesFile);
  if (!result.status.ok()) return result;
  result.file_size = reader.file_size;

  ListProof proof;
  // Without entries to read there is nothing to prove alongside.
  start_proof(proof, primes.data(), prove_in_parallel && prime_count > 0);
  console << "Importiere Primzahlen:" << std::flush;
  ImportProgress progress = start_progress(prime_count);
  std::uint32_t previous = 0;
  std::uint32_t published = 0;
  Entry entry;
  bool found = false;
  bool stopped_at_entry = false;  // the reading ended before an entry it left
  Status parse_status;
  while (result.entries_read < prime_count) {
    if (result.entries_read - published >= kPublishEvery) {
      published = result.entries_read;
      publish_entries(proof, published);
    }
    // The first entry and anything unusual go the careful way; runs of plain
    // lines are taken in bulk, up to the next progress mark.
    if (result.entries_read > 0) {
      std::uint32_t up_to =
          progress.next_mark >= result.entries_read ? progress.next_mark + 1 : prime_count;
      if (up_to > prime_count) up_to = prime_count;
      std::size_t taken = take_simple_numbers(reader, primes.data() + result.entries_read,
                                              up_to - result.entries_read, previous);
      if (taken > 0) {
        result.entries_read += static_cast<std::uint32_t>(taken);
        if (take_progress_mark(progress, result.entries_read - 1)) console << '.' << std::flush;
        continue;
      }
    }
    std::uint32_t value = 0;
    parse_status = next_entry(reader, entry, found);
    if (!parse_status.ok()) return {parse_status};
    if (!found) break;
    std::string problem = check_list_entry(entry.text, result.entries_read, previous, value);
    if (!problem.empty()) {
      // A torn last entry may be a write cut short: what follows the list decides.
      if (entry.complete) parse_status = primes_file_error(entry.line, problem);
      result.resume_offset = entry.offset;
      result.resume_line = entry.line;
      stopped_at_entry = true;
      break;
    }
    primes[result.entries_read] = value;
    previous = value;
    if (take_progress_mark(progress, result.entries_read)) console << '.' << std::flush;
    ++result.entries_read;
  }
  if (!stopped_at_entry) {
    result.resume_offset = reader.buffer_offset + reader.begin;
    result.resume_line = reader.line;
  }

  // The first fault in the file wins: one the proof found lies before the entry that ended the
  // reading.
  finish_proof(proof, result.entries_read);
  if (!proof.fault.empty()) {
    const std::uint64_t line = line_of_entry(proof.fault_index);
    result.status = line > 0
                        ? primes_file_error(line, proof.fault)
                        : failure(std::string("Fehler in ") + kPrimesFile + ": " + proof.fault);
  } else {
    result.status = parse_status;
  }
  console << std::endl;
  return result;
}

}  // namespace zorvek
