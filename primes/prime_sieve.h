#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "primes/wheel.h"

namespace zorvek {

// The primes in ascending order, a part at a time: a sieve of Eratosthenes
// on the integers prime to 2, 3 and 5, one byte for each 30 integers, bit j
// standing for 30 * byte + kWheelResidue[j].

// The longest part sieve_next_bytes sieves at a time.
inline constexpr std::size_t kSieveLongestPartBytes = 1 << 17;

// How far past a part the strikes of the turns begun in it reach: a turn of
// the wheel spans fewer bytes than this (see prime_sieve.cpp).
inline constexpr std::size_t kSieveSpillBytes = 1 << 16;

// A sieving prime p = 30 * quotient + the residue of its class, and the byte
// where its next turn of the wheel begins.
struct SievingPrime {
  std::uint32_t quotient;
  std::uint32_t next_turn;
};

struct PrimeSieve {
  // The part sieved last (set bits are the primes), then kSieveSpillBytes
  // that the turns begun in it struck past it: 68 KiB while the parts are
  // short, kSieveLongestPartBytes + kSieveSpillBytes (192 KiB) from the first
  // longer one on.
  std::vector<std::uint8_t> segment;
  std::uint64_t first_byte = 0;  // byte of the whole sieve at segment[0]
  std::uint64_t next_byte = 0;   // the byte the next part begins with
  std::size_t part_bytes = 0;    // bytes of the part sieved last
  // The sieving primes (131 to 65521) by their residue mod 30, each class
  // ascending, and how many of each class strike already: those below 4096
  // with turns of 210 multipliers, the others with turns of 30.
  std::vector<SievingPrime> sieving;
  std::size_t striking[8] = {};
};

// Prepares sieve to sieve from byte `byte` on (the integers from 30 * byte on).
void start_sieve_at(PrimeSieve& sieve, std::uint64_t byte);

// Sieves the next part, `bytes` bytes (at most kSieveLongestPartBytes) from
// next_byte on: after it, the set
// bits of the first `bytes` bytes of sieve.segment are the primes among the
// integers 30 * first_byte to 30 * (first_byte + bytes) - 1 that are prime to
// 30 (2, 3 and 5 are not in the sieve), and next_byte is first_byte + bytes.
// The bytes after them up to the vector's end are undefined. Exact for every
// integer below 2^32. Uses the active sieve kernel.
void sieve_next_bytes(PrimeSieve& sieve, std::size_t bytes);

// The integer that bit `bit` (0 to 63) of the 64-bit word at byte offset
// 8 * k of the segment stands for, less 30 * (first_byte + 8 * k), the word
// read by load_low_first (bit j of its byte i is bit 8 i + j).
inline constexpr auto kWordBitValue = [] {
  struct Table {
    std::uint32_t value[64];
  } table{};
  for (unsigned bit = 0; bit < 64; ++bit)
    table.value[bit] = 30 * (bit / 8) + kWheelResidue[bit % 8];
  return table;
}();

// The ways the sieve's patterns are laid on and its primes are read out; all
// give the same primes. kAvx512 works on 64 bytes at once and turns a word's
// bits into its primes with the byte compression of AVX-512 VBMI2. Only
// kPlain exists on processors other than x86-64.
enum class SieveKernel { kPlain, kAvx512 };

// Whether this processor can run kernel.
bool sieve_kernel_supported(SieveKernel kernel);

// The fastest kernel this processor runs; chosen once at start-up.
SieveKernel fastest_sieve_kernel();

// The kernel sieves and streams use: fastest_sieve_kernel() unless set by use_sieve_kernel.
SieveKernel active_sieve_kernel();

// Makes sieves and streams use kernel (for tests and benchmarks); it must be supported.
void use_sieve_kernel(SieveKernel kernel);

}  // namespace zorvek
