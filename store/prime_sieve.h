#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvek {

// The primes in ascending order, a segment at a time: a sieve of
// Eratosthenes on the integers prime to 2, 3 and 5, one byte for each 30
// integers, bit j standing for 30 * byte + kWheelResidue[j].
inline constexpr std::uint32_t kWheelResidue[8] = {1, 7, 11, 13, 17, 19, 23, 29};

// Bytes of one segment: 30 times as many integers.
inline constexpr std::size_t kSieveSegmentBytes = 1 << 16;

// Where the multiples p * (30k + r) of a sieving prime p fall within the
// turn of the wheel that starts at byte p * k: at byte offset p * r / 30, and
// at the same bit for every k.
struct Turn {
  std::uint32_t prime;
  std::uint32_t offset[8];
  std::uint8_t keep[8];  // all bits but that one
};

struct PrimeSieve {
  std::vector<std::uint8_t> segment;  // the current segment; set bits are the primes
  std::uint64_t first_byte = 0;       // byte of the whole sieve at segment[0]
  // The sieving primes from 19 to 65521 (7 to 17 are in a copied pattern),
  // shared by all sieves, and for each that strikes already, the byte where
  // its next turn of the wheel begins: p * k for its multiples p * (30k + r),
  // r prime to 30.
  const std::vector<Turn>* sieving_primes = nullptr;
  std::vector<std::uint32_t> next_turn;
  bool sieved = false;  // segment holds a result, and the next call moves on
};

// Prepares sieve for the segments from segment number `segment` on (from the
// start, integer 0, by default).
void start_sieve(PrimeSieve& sieve, std::uint64_t segment = 0);

// Sieves the next segment: after it, the set bits of the first `bytes` bytes
// of sieve.segment are the primes among the integers 30 * first_byte to
// 30 * (first_byte + bytes) - 1 that are prime to 30 (2, 3 and 5 are not in
// the sieve); the bytes after them are undefined. Each call moves on by one
// segment; after a partial one (bytes below the segment's size) the sieve
// cannot go on. Exact for every integer below 2^32.
void sieve_next_segment(PrimeSieve& sieve, std::size_t bytes = kSieveSegmentBytes);

// The bytes of the segment that starts at first_byte needed to sieve up to
// and including the integer limit: whole words, at most a segment.
constexpr std::size_t segment_bytes_up_to(std::uint64_t first_byte, std::uint64_t limit) {
  std::uint64_t needed = limit / 30 + 1 - first_byte;
  needed = (needed + 7) / 8 * 8;
  return needed < kSieveSegmentBytes ? static_cast<std::size_t>(needed) : kSieveSegmentBytes;
}

// The integer that bit `bit` (0 to 63) of the 64-bit word at byte offset
// 8 * k of the segment stands for, less 30 * (first_byte + 8 * k).
inline constexpr auto kWordBitValue = [] {
  struct Table {
    std::uint32_t value[64];
  } table{};
  for (unsigned bit = 0; bit < 64; ++bit)
    table.value[bit] = 30 * (bit / 8) + kWheelResidue[bit % 8];
  return table;
}();

// The primes above a start, one at a time, in ascending order. A segment is
// sieved a part at a time, each twice the last, so that a few primes cost
// little.
struct PrimeStream {
  PrimeSieve sieve;
  std::uint64_t segment = 0;   // the segment being handed out
  std::size_t sieved = 0;      // its bytes sieved so far
  std::uint64_t last = 0;      // the last prime handed out, or the start
  std::size_t word_start = 0;  // where the current word of the segment begins
  std::uint64_t bits = 0;      // the primes of the current word not yet handed out
};

// Starts stream with the primes above `after`.
void start_prime_stream(PrimeStream& stream, std::uint32_t after);

// The next prime, or 0 when no prime is left below 2^32.
std::uint32_t next_prime(PrimeStream& stream);

}  // namespace zorvek
