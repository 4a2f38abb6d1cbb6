/*
 * Allocates the prime array, reads the stored primes into it through import_primes, then lets
 * adopt_surplus take over what follows them, up to the array's size. The count and capacity are
 * then fixed, and at most one notice is printed. Which one depends on whether the count file was
 * missing, named more primes than were read, or primes were adopted or bytes cut.
 */
#include "dialogue/list_loading.h"

#include <algorithm>
#include <string>

#include "generation/surplus_adoption.h"
#include "store/prime_array.h"
#include "store/prime_import.h"

namespace zorvek {
namespace {

void print_notice(std::ostream& console, const std::string& text) {
  // Each notice is one line, ended by a full stop and flushed through std::endl.
  console << "Hinweis: " << text << "." << std::endl;
}

}  // namespace

Status load_prime_list(const CountFile& count, StoredList& list, std::ostream& console,
                       bool prove_in_parallel) {
  // Without a count file, every valid prime in the file is taken, up to all there are.
  std::uint32_t listed = count.missing ? 0 : count.prime_count;
  // The array holds capacity entries, or room for every prime below 2^32 when there is no count
  // file to bound it.
  std::uint32_t limit = count.missing ? kPrimesBelow2To32 : array_entries(count.capacity);
  list.primes = allocate_prime_array(limit);
  if (!list.primes) {
    return failure("Fehler: nicht genug Speicher fuer " + std::to_string(limit) +
                   " Primzahlen (Kapazitaet, zweite Zahl in config.dat)");
  }

  list.import_start = std::time(nullptr);
  ImportResult imported = import_primes(list.primes.entries(), listed, console, prove_in_parallel);
  if (!imported.status.ok()) return imported.status;
  list.prime_count = imported.entries_read;
  Adoption adoption = adopt_surplus(list.primes.entries(), list.prime_count, limit,
                                    imported.resume_offset, imported.resume_line);
  if (!adoption.status.ok()) return adoption.status;
  list.keep_size = adoption.keep_size;
  // Taken after the adoption, so the import time reported later includes it.
  list.import_end = std::time(nullptr);

  if (list.prime_count == 0) {
    return primes_file_error(1, "keine Primzahl darin, die Liste muss mit der Zeile 2 beginnen");
  }
  // A rebuilt count gets at least kDefaultCapacity, or the number of primes read if that is more.
  list.capacity = count.missing ? std::max(kDefaultCapacity, list.prime_count) : count.capacity;

  // Bytes of the primes file past what is kept: for example, a 1000-byte file with 990 bytes kept
  // leaves a cut of 10, appended to whichever notice is printed below.
  std::uint64_t cut = imported.file_size - list.keep_size;
  std::string cut_text;
  if (cut > 0) {
    cut_text =
        "; " + std::to_string(cut) + " Bytes am Ende von primzahlen.dat werden abgeschnitten";
  }
  // The branches exclude each other: a missing count file is told even when bytes were cut, and a
  // shortfall against the count outranks any adoption.
  if (count.missing) {
    print_notice(console, "config.dat fehlt und wird aus primzahlen.dat neu aufgebaut: " +
                              std::to_string(list.prime_count) + " Primzahlen, Kapazitaet " +
                              std::to_string(list.capacity) + cut_text);
  } else if (imported.entries_read < listed) {
    print_notice(console, "config.dat nennt " + std::to_string(listed) +
                              " Primzahlen, primzahlen.dat enthaelt nur " +
                              std::to_string(list.prime_count) + "; es geht mit " +
                              std::to_string(list.prime_count) + " weiter" + cut_text);
  } else if (adoption.adopted > 0 || cut > 0) {
    print_notice(console, std::to_string(adoption.adopted) +
                              " Primzahlen eines abgebrochenen Laufs aus primzahlen.dat "
                              "uebernommen" +
                              cut_text);
  }
  return {};
}

}  // namespace zorvek
