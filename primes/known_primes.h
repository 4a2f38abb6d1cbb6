#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Facts about the primes below 2^32 that the program relies on, each
// defined here once.
namespace zorvek {

// There are exactly this many primes below 2^32; no list can hold more.
inline constexpr std::uint32_t kPrimesBelow2To32 = 203280221;

// The largest prime below 2^32, the last one a list can ever reach.
inline constexpr std::uint32_t kLargestPrime32 = 4294967291u;

// The first prime above 65535. Every composite below 2^32 has a prime
// factor below it (65535^2 < 2^32 <= 65536^2), so the primes up to it are all
// that trial division of a 32-bit candidate ever needs.
inline constexpr std::uint32_t kDivisorCeiling = 65537;

// The primes below 65536, 2 to 65521, found while compiling: the divisors
// of trial division and the sieving primes of the sieve.
inline constexpr auto kPrimesBelow65536 = [] {
  // Odd integers only, a bit each: little enough work for any compiler's
  // limit on what it computes while compiling.
  std::array<std::uint64_t, 65536 / 128> composite{};
  const auto is_composite = [&](std::uint32_t n) { return composite[n / 128] >> (n / 2 % 64) & 1; };
  for (std::uint32_t n = 3; n * n < 65536; n += 2) {
    if (is_composite(n)) continue;
    for (std::uint32_t m = n * n; m < 65536; m += 2 * n) {
      composite[m / 128] |= std::uint64_t{1} << (m / 2 % 64);
    }
  }
  std::array<std::uint32_t, 6542> primes{2};
  std::size_t count = 1;
  for (std::uint32_t n = 3; n < 65536; n += 2) {
    if (!is_composite(n)) primes[count++] = n;
  }
  return primes;
}();
static_assert(kPrimesBelow65536.back() == 65521);

// How many primes there are up to kDivisorCeiling: those below 65536 and it.
inline constexpr std::size_t kPrimesUpToDivisorCeiling = kPrimesBelow65536.size() + 1;

}  // namespace zorvek
