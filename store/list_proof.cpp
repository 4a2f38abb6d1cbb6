#include "store/list_proof.h"

#include <bit>
#include <cstring>
#include <exception>

#include "store/prime_sieve.h"

namespace zorvek {
namespace {

// Whether n is prime, by trial division: only to describe a fault.
bool is_prime_number(std::uint32_t n) {
  if (n < 2) return false;
  for (std::uint64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

// What is wrong with entry where the prime expected belongs (expected 0: the
// list goes on past the last prime up to its own last entry).
std::string describe_fault(std::uint32_t entry, std::uint32_t expected) {
  if (expected != 0 && entry > expected && is_prime_number(entry)) {
    return "die Primzahl " + std::to_string(expected) + " fehlt vor " + std::to_string(entry);
  }
  std::string problem = std::to_string(entry) + " ist keine Primzahl";
  if (expected != 0) problem += ", erwartet wurde " + std::to_string(expected);
  return problem;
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

void conclude(ListProof& proof, std::uint32_t index, std::string fault) {
  std::lock_guard lock(proof.mutex);
  proof.fault_index = index;
  proof.fault = std::move(fault);
  proof.finished = true;
  proof.changed.notify_all();
}

// Compares the primes in order with the entries, up to the list's last entry.
void prove(ListProof& proof) {
  const std::uint32_t* entries = proof.entries;
  std::uint32_t index = 0;
  Published seen{};

  // 2, 3 and 5 lie outside the wheel of the sieve.
  if (!wait_for_entries(proof, 30, seen)) return conclude(proof, 0, {});
  for (std::uint32_t prime : {2u, 3u, 5u}) {
    if (index == seen.count) return conclude(proof, 0, {});  // the list ends here
    if (entries[index] != prime)
      return conclude(proof, index, describe_fault(entries[index], prime));
    ++index;
  }

  PrimeSieve sieve;
  start_sieve(sieve);
  for (std::uint64_t segment = 0;; ++segment) {
    const std::uint64_t end = 30 * kSieveSegmentBytes * (segment + 1);
    if (!wait_for_entries(proof, end, seen)) return conclude(proof, 0, {});
    if (index == seen.count) return conclude(proof, 0, {});
    // Up to the last entry once the list is complete; the whole segment before.
    const std::uint64_t limit = seen.complete ? entries[seen.count - 1] : end - 1;
    sieve_next_segment(sieve);
    const std::uint8_t* bytes = sieve.segment.data();
    for (std::size_t word_start = 0; word_start < kSieveSegmentBytes; word_start += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + word_start, sizeof word);
      const std::uint64_t base = 30 * (sieve.first_byte + word_start);
      if (base > limit) break;
      // The usual case first: the whole word is below the limit and has its
      // entries, and they match (checked all at once, found one by one if not).
      const auto primes_here = static_cast<std::uint32_t>(std::popcount(word));
      if (base + 239 <= limit && seen.count - index >= primes_here) {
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
        // Entries reach past this segment, so one is here unless the list ended.
        if (index == seen.count) return conclude(proof, 0, {});
        if (entries[index] != prime) {
          return conclude(proof, index,
                          describe_fault(entries[index], static_cast<std::uint32_t>(prime)));
        }
        ++index;
      }
    }
    if (seen.complete && limit < end) {
      // Entries left over lie above every prime up to the last entry.
      if (index < seen.count) return conclude(proof, index, describe_fault(entries[index], 0));
      return conclude(proof, 0, {});
    }
  }
}

// The proof on its own thread: nothing may escape it.
void prove_on_thread(ListProof& proof) {
  try {
    prove(proof);
  } catch (...) {
    std::lock_guard lock(proof.mutex);
    proof.failure = std::current_exception();
    proof.finished = true;
    proof.changed.notify_all();
  }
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
  if (!proof.prover.joinable()) return prove(proof);
  std::unique_lock lock(proof.mutex);
  proof.changed.wait(lock, [&] { return proof.finished; });
  lock.unlock();
  proof.prover.join();
  if (proof.failure) std::rethrow_exception(proof.failure);
}

}  // namespace zorvek
