#include "store/list_loading.h"

#include <algorithm>
#include <new>

#include "primes/prime_source.h"
#include "primes/prime_stream.h"
#include "store/file_names.h"
#include "store/list_scanner.h"
#include "store/number_text.h"

namespace zorvek {
namespace {

// Entries taken in bulk at a time, then compared with the primes at once.
constexpr std::size_t kBulkEntries = 4096;

// How reading entries against the primes stopped.
enum class Stop {
  kReached,  // as many entries as asked for matched
  kFileEnded,
  kMismatch,  // at an entry that is not the next prime
};

// The entry that is not the next prime, kept past the scanner's next move.
struct Mismatch {
  std::string text;
  std::uint64_t offset = 0;
  std::uint64_t line = 0;
  bool complete = false;
  std::uint32_t expected = 0;  // the prime due there; 0: none is left below 2^32
};

// Reads the primes file's entries and compares them with the primes in order.
struct Matcher {
  explicit Matcher(bool in_parallel) : primes(in_parallel) {}

  ListScanner scanner;
  PrimeSource primes;
  std::vector<std::uint32_t> bulk;
  std::uint32_t matched = 0;   // entries that were the primes at their places
  std::uint32_t previous = 0;  // the last of them
  PrimeList* list = nullptr;   // where they are kept; null: only counted
  Mismatch mismatch;
};

void keep(Matcher& m, const std::uint32_t* values, std::size_t count) {
  if (count == 0) return;
  m.matched += static_cast<std::uint32_t>(count);
  m.previous = values[count - 1];
  if (m.list == nullptr) return;
  m.list->last_prime = values[count - 1];
  for (std::size_t i = 0; i < count && values[i] <= kDivisorCeiling; ++i) {
    m.list->small_primes.push_back(values[i]);
  }
}

// Reads entries while each is the next prime, up to wanted of them. A last
// entry cut short counts when torn_ok is set (it is then completed by the
// next line end written), and is a mismatch otherwise.
Status match_entries(Matcher& m, std::uint32_t wanted, bool torn_ok, Stop& stop) {
  const std::uint64_t target = std::uint64_t{m.matched} + wanted;
  while (m.matched < target) {
    // Runs of plain lines in bulk: all compared at once.
    const std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(target - m.matched, kBulkEntries));
    const ScanPosition before = scan_position(m.scanner);
    const std::uint32_t previous = m.previous;
    std::uint32_t last_taken = m.previous;
    const std::size_t taken = take_plain_lines(m.scanner, m.bulk.data(), room, last_taken);
    if (taken > 0) {
      const std::size_t same = m.primes.match(m.bulk.data(), taken);
      if (same == taken) {
        keep(m, m.bulk.data(), taken);
        continue;
      }
      // Back to the first of them, past those that agreed, to the one that
      // does not, which is read the careful way below.
      rewind_scanner(m.scanner, before);
      last_taken = previous;
      take_plain_lines(m.scanner, m.bulk.data(), same, last_taken);
      keep(m, m.bulk.data(), same);
    }
    Entry entry;
    bool found = false;
    if (Status status = next_entry(m.scanner, entry, found); !status.ok()) return status;
    if (!found) {
      stop = Stop::kFileEnded;
      return {};
    }
    std::uint32_t value = 0;
    const bool number = parse_u32(entry.text, value) == NumberCheck::kValid;
    const std::uint32_t expected = m.primes.next();
    if (number && expected != 0 && value == expected && (entry.complete || torn_ok)) {
      keep(m, &value, 1);
      continue;
    }
    m.mismatch = {std::string(entry.text), entry.offset, entry.line, entry.complete, expected};
    stop = Stop::kMismatch;
    return {};
  }
  stop = Stop::kReached;
  return {};
}

bool is_prime_value(std::uint32_t value) {
  if (value < 2) return false;
  PrimeStream stream;
  start_prime_stream(stream, value - 1);
  return next_prime(stream) == value;
}

// What is wrong with an entry of the counted list at index, after previous,
// where expected is the prime due.
Failure describe_fault(const Mismatch& entry, std::uint32_t index, std::uint32_t previous) {
  Failure fault{.line = entry.line};
  std::uint32_t value = 0;
  switch (parse_u32(entry.text, value)) {
    case NumberCheck::kNotANumber:
      fault.finding = Finding::kNotANumber;
      fault.token = entry.text;
      return fault;
    case NumberCheck::kTooLarge:
      fault.finding = Finding::kNumberTooLarge;
      fault.token = entry.text;
      return fault;
    case NumberCheck::kValid:
      break;
  }
  fault.value = value;
  if (value == 0) {
    fault.finding = Finding::kZero;
  } else if (index == 0 && value != 2) {
    fault.finding = Finding::kFirstNotTwo;
  } else if (index > 0 && value <= previous) {
    fault.finding = Finding::kNotAscending;
    fault.other = previous;
  } else if (entry.expected == 0) {
    fault.finding = Finding::kNotAPrime;
  } else if (value > entry.expected && is_prime_value(value)) {
    fault.finding = Finding::kPrimeMissing;
    fault.other = entry.expected;
  } else {
    fault.finding = Finding::kNotThePrime;
    fault.other = entry.expected;
  }
  return fault;
}

Status primes_file_fault(Failure fault) { return Status::found(Code::kDamaged, std::move(fault)); }

// Reads the counted list, with its progress marks.
Status read_counted_list(Matcher& m, std::uint32_t listed, const ImportListener& listener,
                         Stop& stop) {
  listener(ImportEvent::kStarted);
  ImportProgress progress = start_progress(listed);
  stop = Stop::kReached;
  while (m.matched < listed && stop == Stop::kReached) {
    // Up to the entry after which the next mark is due.
    const std::uint32_t up_to =
        m.matched <= progress.next_mark ? std::min(progress.next_mark + 1, listed) : listed;
    if (Status status = match_entries(m, up_to - m.matched, true, stop); !status.ok()) {
      return status;
    }
    if (m.matched > 0 && take_progress_mark(progress, m.matched - 1)) {
      listener(ImportEvent::kMark);
    }
  }
  listener(ImportEvent::kEnded);
  if (stop == Stop::kMismatch && m.mismatch.complete) {
    return primes_file_fault(describe_fault(m.mismatch, m.matched, m.previous));
  }
  return {};
}

// From the entry that was no next prime on: what a write cut short leaves
// is cut off (keep_size set to where it begins). So is anything else once
// the whole counted list is there (past_count): no byte after it was ever
// made to last (the count is saved only once the primes it names are on
// the disk), so it is what an ended run or a power cut left, be it zero
// bytes with later pages after them, or stale bytes of other files (stale
// set). Anything else fails.
Status judge_rest(Matcher& m, bool past_count, std::uint64_t& keep_size, bool& stale) {
  bool cut_short = false;
  const Mismatch& rest = m.mismatch;
  if (Status status = rest_is_cut_short(m.scanner, rest.offset, rest.expected, cut_short);
      !status.ok()) {
    return status;
  }
  if (cut_short || past_count) {
    keep_size = rest.offset;
    stale = !cut_short;
    return {};
  }
  return primes_file_fault({.finding = Finding::kNotTheNextPrime,
                            .line = rest.line,
                            .other = rest.expected,
                            .token = rest.text});
}

// What reading the list found.
struct Found {
  std::uint32_t counted = 0;      // of the entries the count file names, those there
  std::uint32_t prime_count = 0;  // with the next primes after them adopted
  std::uint32_t beyond = 0;       // next primes after the capacity, left uncounted
  std::uint64_t keep_size = 0;    // bytes of the primes file to keep
  bool stale = false;             // what is cut after them is more than a line cut short
};

// Reads the counted list, the next primes after it up to the limit, and
// those beyond it; judges what follows them.
Status read_entries(ListFiles& files, const ImportListener& listener, PrimeList& list,
                    bool in_parallel, Found& found) {
  const CountFile& count = files.count;
  const std::uint32_t listed = count.missing ? 0 : count.prime_count;
  // Without a count file, every valid prime in the file is taken, up to all there are.
  const std::uint32_t limit =
      count.missing ? kPrimesBelow2To32 : std::min(count.capacity, kPrimesBelow2To32);

  Matcher m(in_parallel);
  m.list = &list;
  m.bulk.resize(kBulkEntries);
  list = PrimeList{};
  list.small_primes.reserve(kPrimesUpToDivisorCeiling);
  if (Status status = open_scanner(m.scanner, files.primes, files.data_begin, files.data_end);
      !status.ok()) {
    return status;
  }
  m.primes.start();

  Stop stop = Stop::kReached;
  if (Status status = read_counted_list(m, listed, listener, stop); !status.ok()) return status;
  found.counted = m.matched;
  // Adopted: the next primes after the counted ones, up to the capacity. A
  // list of nothing but "2" without its line end is a first run's write cut
  // short and can be read only one way: the first prime, completed by the
  // next line end written, as a counted one would be.
  if (stop == Stop::kReached && m.matched < limit) {
    if (Status status = match_entries(m, limit - m.matched, m.matched == 0, stop); !status.ok()) {
      return status;
    }
  }
  found.prime_count = m.matched;
  // Beyond the capacity: kept, and counted for the notice, if they too are the next primes.
  if (stop == Stop::kReached && found.prime_count == limit) {
    m.list = nullptr;
    if (Status status = match_entries(m, UINT32_MAX - m.matched, false, stop); !status.ok()) {
      return status;
    }
  }
  found.beyond = m.matched - found.prime_count;
  found.keep_size = files.data_end;
  if (stop == Stop::kMismatch) {
    return judge_rest(m, !count.missing && found.counted == listed, found.keep_size, found.stale);
  }
  return {};
}

// What reading found calls for.
Repairs decide_repairs(const ListFiles& files, const Found& found) {
  const CountFile& count = files.count;
  const std::uint32_t listed = count.missing ? 0 : count.prime_count;
  Repairs repairs;
  repairs.cut_bytes = files.data_end - found.keep_size;  // a line cut short, zeros, stale bytes
  repairs.cut_stale = found.stale;
  repairs.primes_ctrl_z = files.primes_size > files.data_end;
  repairs.beyond = found.beyond;
  repairs.count_rebuilt = count.missing;
  if (!count.missing && found.counted < listed) repairs.count_named = listed;
  if (!count.missing && found.counted == listed) repairs.adopted = found.prime_count - listed;
  repairs.count_encoding = count.encoding;
  repairs.count_ctrl_z = count.ended_in_ctrl_z && count.encoding == nullptr;
  repairs.count_written = count.missing || found.prime_count != listed ||
                          count.encoding != nullptr || count.ended_in_ctrl_z;
  return repairs;
}

// Makes the repairs: the primes file cut back, then the count file written.
// done holds those made.
Status make_repairs(ListFiles& files, const Repairs& planned, const PrimeList& list,
                    Repairs& done) {
  done = Repairs{};
  done.adopted = planned.adopted;
  done.beyond = planned.beyond;
  if (planned.cut_bytes > 0 || planned.primes_ctrl_z) {
    if (Status status = cut_primes_file(files, files.data_end - planned.cut_bytes); !status.ok()) {
      return status;
    }
    done.cut_bytes = planned.cut_bytes;
    done.cut_stale = planned.cut_stale;
    done.primes_ctrl_z = planned.primes_ctrl_z;
  }
  if (planned.count_written) {
    if (Status status = save_count_file(files, list.prime_count, list.capacity); !status.ok()) {
      return status;
    }
    done = planned;
  }
  return {};
}

}  // namespace

ImportProgress start_progress(std::uint32_t prime_count) {
  const std::uint32_t step = prime_count / 21;
  return ImportProgress{step, step};
}

Status load_list(ListFiles& files, const ImportListener& listener, PrimeList& list,
                 Repairs& repairs, bool in_parallel) {
  repairs = Repairs{};
  Found found;
  if (Status status = read_entries(files, listener, list, in_parallel, found); !status.ok()) {
    return status;
  }
  if (found.prime_count == 0) {
    return primes_file_fault({.finding = Finding::kNoPrime, .line = 1});
  }
  list.prime_count = found.prime_count;
  list.capacity =
      files.count.missing ? std::max(kDefaultCapacity, found.prime_count) : files.count.capacity;
  return make_repairs(files, decide_repairs(files, found), list, repairs);
}

}  // namespace zorvek
