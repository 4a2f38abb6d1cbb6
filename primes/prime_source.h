#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/status.h"
#include "primes/prime_stream.h"
#include "threads/chunks_ahead.h"

namespace zorvek {

// The primes in order from 2 on, from the sieve, made a chunk at a time
// ahead of their use on a second thread (when in_parallel is set and one can
// be had), which waits while enough are made. The first chunks are small and
// each is twice the last, so that a short list costs little.
// The first chunks are small, each twice the last, so a short list costs
// little; then 65536 primes (256 KiB) a chunk, eight made ahead: enough to
// cover a pause of either side (smaller ones measured no faster).
inline constexpr std::size_t kFirstChunk = 64;
inline constexpr std::size_t kLargestChunk = 1 << 16;
inline constexpr std::size_t kChunksAhead = 8;

// Running out of memory where a chunk is made on this thread throws std::bad_alloc.
class PrimeSource {
 public:
  // Takes all the memory the primes will need (the sieve at its largest,
  // the chunks, the thread's stack); throws std::bad_alloc when there is
  // not enough. Nothing is made before start.
  explicit PrimeSource(bool in_parallel);
  PrimeSource(const PrimeSource&) = delete;
  PrimeSource& operator=(const PrimeSource&) = delete;

  // Starts making the primes from 2 on.
  void start();

  // The next prime, or 0 when none is left below 2^32.
  std::uint32_t next();

  // Compares values[0, count) with the next primes and moves past those that
  // agree: matched is count when all do, else the index of the first that
  // does not (whose prime is then the next one).
  std::size_t match(const std::uint32_t* values, std::size_t count);

  // No more primes are wanted.
  void stop() { chunks_.stop(); }

 private:
  // Primes at hand in chunk_; false with none left below 2^32.
  bool fill();

  PrimeStream stream_;  // used by the maker alone
  std::size_t chunk_size_ = kFirstChunk;
  Chunk chunk_;
  std::size_t at_ = 0;  // the next prime is chunk_[at_]
  bool exhausted_ = false;
  ChunksAhead chunks_;  // last, so that its maker stops before what it uses goes
};

}  // namespace zorvek
