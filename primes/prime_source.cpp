/*
 * A PrimeSource hands out the primes from 2 on, reading them from chunks that a ChunksAhead maker
 * fills ahead of use from one PrimeStream. start resets the reading state and starts the maker;
 * fill takes the next chunk when the current one is used up; next and match read from the chunk at
 * at_. The chunks grow from kFirstChunk, doubling each time up to kLargestChunk.
 */
#include "primes/prime_source.h"

#include <algorithm>

namespace zorvek {
PrimeSource::PrimeSource(bool in_parallel)
    : chunks_(
          [this](Chunk& chunk) {
            chunk.resize(chunk_size_);
            const std::size_t made = next_primes(stream_, chunk.data(), chunk.size());
            chunk.resize(made);
            // A chunk shorter than asked means the stream has run out below 2^32, so it is the
            // last one.
            const bool more = made == chunk_size_;
            // 64, 128, 256 and so on: the eleventh chunk and every one after it holds 65536.
            chunk_size_ = std::min(2 * chunk_size_, kLargestChunk);
            return more;
          },
          kChunksAhead, kLargestChunk, ChunksAhead::Pace::kSteady, in_parallel) {
  // After 0, so 2 is the first prime made.
  start_prime_stream(stream_, 0);
  // The sieve's longest parts come later, on the thread that makes the chunks.
  stream_.sieve.segment.reserve(kSieveLongestPartBytes + kSieveSpillBytes);
}

void PrimeSource::start() {
  chunk_size_ = kFirstChunk;
  chunk_.clear();
  at_ = 0;
  exhausted_ = false;
  chunks_.start();
}

bool PrimeSource::fill() {
  // A loop, since a taken chunk may hold no primes, as the last one does when the stream ran out
  // exactly at a chunk's end.
  while (at_ == chunk_.size() && !exhausted_) {
    bool more = false;
    chunks_.take(chunk_, more);
    at_ = 0;
    exhausted_ = !more;
  }
  return at_ < chunk_.size();
}

std::uint32_t PrimeSource::next() { return fill() ? chunk_[at_++] : 0; }

std::size_t PrimeSource::match(const std::uint32_t* values, std::size_t count) {
  std::size_t matched = 0;
  while (matched < count && fill()) {
    const std::size_t length = std::min(count - matched, chunk_.size() - at_);
    const std::uint32_t* primes = chunk_.data() + at_;
    const std::uint32_t* from = values + matched;
    // All at once in the usual case; the first difference found only if there is one.
    if (std::equal(from, from + length, primes)) {
      matched += length;
      at_ += length;
      continue;
    }
    const std::size_t same =
        static_cast<std::size_t>(std::mismatch(from, from + length, primes).first - from);
    // Only the agreeing primes are passed, so the differing prime stays the next one.
    at_ += same;
    return matched + same;
  }
  return matched;
}

}  // namespace zorvek
