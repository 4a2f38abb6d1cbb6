#include "generation/surplus_adoption.h"

#include <cassert>

#include "generation/prime_search.h"
#include "store/data_files.h"
#include "store/entry_reader.h"
#include "store/number_text.h"

namespace zorvek {
namespace {

// Whether entry holds exactly value on a complete line; otherwise the file is cut at it.
bool entry_is(const Entry& entry, std::uint32_t value) {
  std::uint32_t stored = 0;
  return entry.complete && parse_u32(entry.text, stored) == NumberCheck::kValid && stored == value;
}

}  // namespace

Adoption adopt_surplus(std::span<std::uint32_t> primes, std::uint32_t& prime_count,
                       std::uint32_t limit, std::uint64_t offset, std::uint64_t line) {
  assert(prime_count <= primes.size());
  Adoption result;
  EntryReader reader;
  result.status = open_entry_reader(reader, kPrimesFile, offset, line);
  if (!result.status.ok()) return result;
  result.keep_size = reader.file_size;
  // Most files end with the list: then there is nothing to check.
  if (reader.file_size <= offset) return result;

  Entry entry;
  bool found = false;
  // The file is kept up to the entry read last, which is not adopted.
  auto cut_here = [&]() {
    result.keep_size = entry.offset;
    result.cut_line = entry.line;
  };
  // Reads the next entry; false when the file ends there.
  auto read_entry = [&]() {
    result.status = next_entry(reader, entry, found);
    return result.status.ok() && found;
  };

  if (prime_count == 0 && limit > 0 && !primes.empty()) {
    if (!read_entry()) return result;
    if (!entry_is(entry, 2)) {
      cut_here();
      return result;
    }
    primes[prime_count++] = 2;
    ++result.adopted;
  }
  if (prime_count == 0) return result;

  SearchEnd end = search_primes(primes, prime_count, limit, [&](std::uint32_t prime) {
    if (!read_entry()) return false;
    if (!entry_is(entry, prime)) {
      cut_here();
      return false;
    }
    ++result.adopted;
    return true;
  });
  // Entries after 4294967291 cannot be primes of the list.
  if (end == SearchEnd::kRangeExhausted && read_entry()) cut_here();
  return result;
}

}  // namespace zorvek
