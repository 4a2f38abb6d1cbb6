#pragma once

#include <cstddef>
#include <cstdint>

#include "primes/prime_sieve.h"

namespace zorvek {

// The kernels behind the sieve and the stream, one set per instruction set
// (see SieveKernel in prime_sieve.h).

// A pre-sieving pattern: the sieve's bytes with the multiples of a few small
// primes struck, for the bytes 0 to period - 1 of the whole sieve, repeated
// for kPatternPadding more, so that a step that begins within a period never
// wraps around.
inline constexpr std::size_t kPatternPadding = 256;
struct PresievePattern {
  std::size_t period;
  const std::uint8_t* bytes;  // period + kPatternPadding of them
};

// With the given kernel: ANDs the patterns into the `bytes` bytes at block, which stand for the
// sieve's bytes from `first` on. May AND them into up to kPatternPadding
// bytes past those too, which must be writable: a pattern ANDed twice leaves
// the same bytes.
void presieve(SieveKernel kernel, std::uint8_t* block, std::uint64_t first, std::size_t bytes,
              const PresievePattern* patterns, std::size_t count);
void presieve_plain(std::uint8_t* block, std::uint64_t first, std::size_t bytes,
                    const PresievePattern* patterns, std::size_t count);
#if defined(__x86_64__)
void presieve_avx512(std::uint8_t* block, std::uint64_t first, std::size_t bytes,
                     const PresievePattern* patterns, std::size_t count);
#endif

// What take_primes took: whole words of the sieve and the primes they held.
struct PrimesTaken {
  std::size_t words = 0;
  std::size_t primes = 0;
};

// With the given kernel: writes the integers of the set bits of the `words`
// 64-bit words at sieve (word k standing for the integers from base + 240 k
// on, as in kWordBitValue) into out in ascending order, word by word while
// the next word's primes fit into the room left. May overwrite the entries
// after them up to room. Requires base + 240 * words <= 2^32.
PrimesTaken take_primes(SieveKernel kernel, const std::uint8_t* sieve, std::size_t words,
                        std::uint32_t base, std::uint32_t* out, std::size_t room);
PrimesTaken take_primes_plain(const std::uint8_t* sieve, std::size_t words, std::uint32_t base,
                              std::uint32_t* out, std::size_t room);
#if defined(__x86_64__)
PrimesTaken take_primes_avx512(const std::uint8_t* sieve, std::size_t words, std::uint32_t base,
                               std::uint32_t* out, std::size_t room);
#endif

}  // namespace zorvek
