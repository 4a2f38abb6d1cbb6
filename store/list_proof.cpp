#include "store/list_proof.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "store/prime_sieve.h"

namespace zorvek {
namespace {

constexpr std::uint64_t kSegmentIntegers = 30 * kSieveSegmentBytes;

// Whether n is prime, by trial division: only to describe a fault.
bool is_prime_number(std::uint64_t n) {
  if (n < 2) return false;
  for (std::uint64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

// What is wrong with the entry at index, all entries before it being right.
std::string describe_fault(const std::uint32_t* entries, std::uint32_t index) {
  const std::uint32_t entry = entries[index];
  std::uint64_t expected = index == 0 ? 2 : std::uint64_t{entries[index - 1]} + 1;
  while (expected <= UINT32_MAX && !is_prime_number(expected)) ++expected;
  if (expected > UINT32_MAX) return std::to_string(entry) + " ist keine Primzahl";
  if (entry > expected && is_prime_number(entry)) {
    return "die Primzahl " + std::to_string(expected) + " fehlt vor " + std::to_string(entry);
  }
  return std::to_string(entry) + " ist keine Primzahl, erwartet wurde " + std::to_string(expected);
}

// Compares the primes of the sieved segment up to limit with the entries
// from index on, advancing index. False at the first entry that is not the
// prime at its place (index then points at it): one that differs, or one
// left in the segment (up to limit) after its primes.
bool check_segment(const PrimeSieve& sieve, const std::uint32_t* entries, std::uint32_t count,
                   std::uint64_t limit, std::uint32_t& index) {
  const std::uint8_t* bytes = sieve.segment.data();
  for (std::size_t word_start = 0; word_start < kSieveSegmentBytes; word_start += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + word_start, sizeof word);
    const std::uint64_t base = 30 * (sieve.first_byte + word_start);
    if (base > limit) break;
    // The usual case first: the whole word is below the limit and has its
    // entries, and they match (checked all at once, found one by one if not).
    const auto primes_here = static_cast<std::uint32_t>(std::popcount(word));
    if (base + 239 <= limit && count - index >= primes_here) {
      std::uint32_t differ = 0;
      std::uint32_t at = index;
      for (std::uint64_t bits = word; bits != 0; bits &= bits - 1) {
        differ |= entries[at++] ^
                  static_cast<std::uint32_t>(base + kWordBitValue.value[std::countr_zero(bits)]);
      }
      if (differ == 0) {
        index = at;
        continue;
      }
    }
    for (; word != 0; word &= word - 1) {
      const std::uint64_t prime = base + kWordBitValue.value[std::countr_zero(word)];
      if (prime > limit) break;
      if (index == count) return true;  // the list ended before (not when limit is its last)
      if (entries[index] != prime) return false;
      ++index;
    }
  }
  const std::uint64_t last = std::min(limit, 30 * sieve.first_byte + kSegmentIntegers - 1);
  return index == count || entries[index] > last;
}

void record_fault(ListProof& proof, std::uint32_t index) {
  std::lock_guard lock(proof.mutex);
  proof.fault_index = std::min(proof.fault_index, index);
}

// What the prover knows of the list at one moment.
struct Published {
  std::uint32_t count;
  bool complete;
};

// Waits until the entries reach bound or the list is complete; false when
// the proof is no longer wanted.
bool wait_for_entries(ListProof& proof, std::uint64_t bound, Published& seen) {
  std::unique_lock lock(proof.mutex);
  proof.changed.wait(lock, [&] {
    return proof.stopping || proof.complete ||
           (proof.published > 0 && proof.entries[proof.published - 1] >= bound);
  });
  seen = {proof.published, proof.complete};
  return !proof.stopping;
}

// Takes segment for the prover unless the caller took it already.
bool take_from_bottom(ListProof& proof, std::uint64_t segment) {
  std::lock_guard lock(proof.mutex);
  if (segment >= proof.taken_from_top) return false;
  proof.next_from_bottom = segment + 1;
  return true;
}

// The prover: the primes in order against the entries, from the first segment up.
void prove_from_bottom(ListProof& proof) {
  const std::uint32_t* entries = proof.entries;
  std::uint32_t index = 0;
  Published seen{};

  // 2, 3 and 5 lie outside the wheel of the sieve.
  if (!wait_for_entries(proof, 30, seen)) return;
  for (std::uint32_t prime : {2u, 3u, 5u}) {
    if (index == seen.count) return;  // the list ends here
    if (entries[index] != prime) return record_fault(proof, index);
    ++index;
  }

  PrimeSieve sieve;
  start_sieve(sieve);
  for (std::uint64_t segment = 0;; ++segment) {
    const std::uint64_t end = kSegmentIntegers * (segment + 1);
    if (!wait_for_entries(proof, end, seen)) return;
    if (index == seen.count || !take_from_bottom(proof, segment)) return;
    // Up to the last entry once the list is complete; the whole segment before.
    const std::uint64_t limit = seen.complete ? entries[seen.count - 1] : end - 1;
    // The list's last segment is sieved only as far as its last entry.
    sieve_next_segment(sieve, segment_bytes_up_to(segment * kSieveSegmentBytes, limit));
    if (!check_segment(sieve, entries, seen.count, limit, index)) return record_fault(proof, index);
    if (seen.complete && limit < end) return;
  }
}

// The caller's share once the list is complete: segments from the last down,
// each sieved on its own, until they meet the prover's.
void prove_from_top(ListProof& proof, std::uint32_t count) {
  if (count == 0) return;
  const std::uint32_t* entries = proof.entries;
  const std::uint64_t last_entry = entries[count - 1];
  PrimeSieve sieve;
  for (std::uint64_t segment = last_entry / kSegmentIntegers + 1; segment-- > 1;) {
    {
      std::lock_guard lock(proof.mutex);
      if (segment < proof.next_from_bottom || proof.fault_index != ListProof::kNoFault) return;
      proof.taken_from_top = segment;
    }
    start_sieve(sieve, segment);
    sieve_next_segment(sieve, segment_bytes_up_to(segment * kSieveSegmentBytes, last_entry));
    const std::uint64_t first = segment * kSegmentIntegers;
    auto index =
        static_cast<std::uint32_t>(std::lower_bound(entries, entries + count, first) - entries);
    if (!check_segment(sieve, entries, count, last_entry, index)) {
      return record_fault(proof, index);
    }
  }
}

// The proof on its own thread: nothing may escape it.
void prove_on_thread(ListProof& proof) {
  try {
    prove_from_bottom(proof);
  } catch (...) {
    std::lock_guard lock(proof.mutex);
    proof.failure = std::current_exception();
  }
  std::lock_guard lock(proof.mutex);
  proof.prover_done = true;
  proof.changed.notify_all();
}

}  // namespace

ListProof::~ListProof() {
  if (!prover.joinable()) return;
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  prover.join();
}

void start_proof(ListProof& proof, const std::uint32_t* entries, bool in_parallel) {
  proof.entries = entries;
  if (!in_parallel) return;
  try {
    proof.prover = std::thread(prove_on_thread, std::ref(proof));
  } catch (const std::exception&) {
    // No second thread: the proof runs at the end instead.
  }
}

void publish_entries(ListProof& proof, std::uint32_t count) {
  {
    std::lock_guard lock(proof.mutex);
    proof.published = count;
  }
  proof.changed.notify_all();
}

void finish_proof(ListProof& proof, std::uint32_t count) {
  {
    std::lock_guard lock(proof.mutex);
    proof.published = count;
    proof.complete = true;
  }
  proof.changed.notify_all();
  if (proof.prover.joinable()) {
    prove_from_top(proof, count);
    std::unique_lock lock(proof.mutex);
    proof.changed.wait(lock, [&] { return proof.prover_done; });
    lock.unlock();
    proof.prover.join();
    if (proof.failure) std::rethrow_exception(proof.failure);
  } else {
    prove_from_bottom(proof);
  }
  if (proof.fault_index != ListProof::kNoFault) {
    proof.fault = describe_fault(proof.entries, proof.fault_index);
  }
}

}  // namespace zorvek
