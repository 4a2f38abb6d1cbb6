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
// one can be had, otherwise at the end, on the caller's.
struct ListProof {
  const std::uint32_t* entries = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::uint32_t published = 0;  // entries[0, published) are read and final
  bool complete = false;        // no entries will follow published ones
  bool stopping = false;        // the proof is no longer wanted
  bool finished = false;        // fault holds the outcome
  // The outcome: the index of the first entry that is not the prime at its
  // place, and what is wrong with it; empty when the list is proven.
  std::uint32_t fault_index = 0;
  std::string fault;
  std::exception_ptr failure;  // what ended the proof on its thread (out of memory)
  std::thread prover;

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

// The list ends after count entries: waits for the proof (or runs it) and
// returns with proof.fault and proof.fault_index set. Rethrows what ended the
// proof on its thread (std::bad_alloc).
void finish_proof(ListProof& proof, std::uint32_t count);

}  // namespace zorvek
