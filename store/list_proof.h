#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace zorvek {

// Proves that a list is the first primes, in order, from 2 on, while its
// entries are still being read: a sieve finds the primes up to the list's
// last entry, segment by segment, and each is compared with the entry at its
// place as soon as the entries there are read. Runs on a second thread when
// one can be had, from the first segment up; once the list is complete, the
// caller takes segments from the last one down until the two meet. Without a
// second thread the caller does it all at the end.
struct ListProof {
  static constexpr std::uint32_t kNoFault = UINT32_MAX;

  const std::uint32_t* entries = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::uint32_t published = 0;                // entries[0, published) are read and final
  bool complete = false;                      // no entries will follow published ones
  bool stopping = false;                      // the proof is no longer wanted
  std::uint64_t next_from_bottom = 0;         // the segment the prover takes next
  std::uint64_t taken_from_top = UINT64_MAX;  // the lowest segment the caller took
  bool prover_done = false;
  std::exception_ptr failure;  // what ended the proof on its thread (out of memory)
  std::thread prover;

  // The outcome: the index of the first entry that is not the prime at its
  // place (kNoFault when the list is proven) and what is wrong with it.
  std::uint32_t fault_index = kNoFault;
  std::string fault;

  ListProof() = default;
  ListProof(const ListProof&) = delete;
  ListProof& operator=(const ListProof&) = delete;
  ~ListProof();  // stops the proof and waits for its thread
};

// Starts proving the entries that will be published, on a second thread if
// in_parallel and one can be started. The entries must stay in place and
// ascend strictly.
void start_proof(ListProof& proof, const std::uint32_t* entries, bool in_parallel = true);

// Entries [0, count) are read and will not change.
void publish_entries(ListProof& proof, std::uint32_t count);

// The list ends after count entries: finishes the proof and returns with
// proof.fault and proof.fault_index set. Rethrows what ended the proof on its
// thread (std::bad_alloc).
void finish_proof(ListProof& proof, std::uint32_t count);

}  // namespace zorvek
