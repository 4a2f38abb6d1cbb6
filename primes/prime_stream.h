#pragma once

#include <cstddef>
#include <cstdint>

#include "primes/prime_sieve.h"

namespace zorvek {

// The primes above a start, in ascending order. The sieve goes on a part at a
// time, each twice the last up to 128 KiB, so that a few primes cost little.
struct PrimeStream {
  PrimeSieve sieve;
  std::uint64_t last = 0;      // the last prime handed out, or the start
  std::size_t word_start = 0;  // where the current word of the part begins
  std::uint64_t bits = 0;      // the primes of the current word not yet handed out
};

// Starts stream with the primes above `after`.
void start_prime_stream(PrimeStream& stream, std::uint32_t after);

// The next prime, or 0 when no prime is left below 2^32.
std::uint32_t next_prime(PrimeStream& stream);

// Writes the next up to `room` primes into out in ascending order, fewer only
// when no prime is left below 2^32, and returns how many; the entries after
// them up to room may be overwritten. The same primes as that many calls of
// next_prime. Uses the active sieve kernel.
std::size_t next_primes(PrimeStream& stream, std::uint32_t* out, std::size_t room);

}  // namespace zorvek
