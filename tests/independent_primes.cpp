// The tests' own primes, by sieves independent of the program's: the
// bookkeeping against which whole runs and streams are checked. Kept apart
// so that a build can leave it uninstrumented (it starts no thread).
#include <algorithm>
#include <cmath>

#include "platform/files.h"
#include "tests/test_support.h"

namespace zorvek::testing {

std::vector<std::uint32_t> sieve_primes(std::uint32_t limit) {
  // Bytes, not bits: the tests also run unoptimised under the sanitizers.
  std::vector<char> composite(limit, 0);
  char* marks = composite.data();
  std::vector<std::uint32_t> primes;
  for (std::uint64_t n = 2; n < limit; ++n) {
    if (marks[n]) continue;
    primes.push_back(static_cast<std::uint32_t>(n));
    for (std::uint64_t m = n * n; m < limit; m += n) marks[m] = 1;
  }
  return primes;
}

std::vector<std::uint32_t> primes_between(std::uint64_t low, std::uint64_t high) {
  static const std::vector<std::uint32_t> divisors = sieve_primes(65536);
  std::vector<char> composite(high - low + 1, 0);
  for (std::uint64_t p : divisors) {
    if (p * p > high) break;
    for (std::uint64_t m = std::max(p * p, (low + p - 1) / p * p); m <= high; m += p) {
      composite[m - low] = 1;
    }
  }
  std::vector<std::uint32_t> primes;
  for (std::uint64_t n = std::max<std::uint64_t>(low, 2); n <= high; ++n) {
    if (!composite[n - low]) primes.push_back(static_cast<std::uint32_t>(n));
  }
  return primes;
}

std::string primes_text(std::size_t count) {
  // The count-th prime is below count (ln count + ln ln count) from the sixth on.
  double n = static_cast<double>(count);
  auto limit = static_cast<std::uint32_t>(
      count < 6 ? 16 : std::min(4294967295.0, n * (std::log(n) + std::log(std::log(n))) + 2));
  std::vector<std::uint32_t> primes = sieve_primes(limit);
  std::string text;
  for (std::size_t i = 0; i < count; ++i) (text += std::to_string(primes[i])) += kLineEnd;
  return text;
}

}  // namespace zorvek::testing
