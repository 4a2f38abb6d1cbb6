#include "generation/surplus_adoption.h"

#include <cassert>
#include <string>

#include "generation/prime_search.h"
#include "store/data_files.h"
#include "store/entry_reader.h"
#include "store/number_text.h"
#include "store/prime_import.h"
#include "store/prime_sieve.h"

namespace zorvek {
namespace {

// Whether entry holds exactly value on a whole line.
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
  // Reads the next entry; false when the file ends there (or cannot be read).
  auto read_entry = [&]() {
    result.status = next_entry(reader, entry, found);
    return result.status.ok() && found;
  };
  // entry is not the expected prime (0: none is left): from it on, the file
  // must hold what a write cut short leaves, which is cut off.
  auto judge_rest = [&](std::uint32_t expected) {
    bool cut_short = false;
    result.status = is_cut_short_tail(kPrimesFile, entry.offset, expected, cut_short);
    if (!result.status.ok()) return;
    if (cut_short) {
      result.keep_size = entry.offset;
      return;
    }
    std::string wanted = expected == 0
                             ? std::string("nach 4294967291 folgt keine Primzahl mehr")
                             : "erwartet wurde die naechste Primzahl " + std::to_string(expected);
    result.status = primes_file_error(entry.line, wanted + ", gefunden " + quote_token(entry.text));
  };

  if (prime_count == 0 && limit > 0 && !primes.empty()) {
    if (!read_entry()) return result;
    if (!entry_is(entry, 2)) {
      judge_rest(2);
      return result;
    }
    primes[prime_count++] = 2;
    ++result.adopted;
  }
  if (prime_count == 0) return result;

  std::uint32_t differs_from = 0;
  SearchEnd end = search_primes(primes, prime_count, limit, [&](std::uint32_t prime) {
    if (!read_entry()) return false;
    if (!entry_is(entry, prime)) {
      differs_from = prime;
      return false;
    }
    ++result.adopted;
    return true;
  });
  if (!result.status.ok() || end == SearchEnd::kStopped) {
    if (differs_from != 0) judge_rest(differs_from);
    return result;
  }
  // The array is full: what follows is kept, but only if it too is the next
  // primes, then at most what a write cut short leaves (which is cut).
  PrimeStream next;
  start_prime_stream(next, primes[prime_count - 1]);
  while (read_entry()) {
    const std::uint32_t expected = next_prime(next);
    if (expected == 0 || !entry_is(entry, expected)) {
      judge_rest(expected);
      break;
    }
  }
  return result;
}

}  // namespace zorvek
