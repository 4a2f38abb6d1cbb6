// The sieve that proves the list, against an independent one.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "store/prime_sieve.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

// Calls take(prime) for the primes of the sieve up to limit, 2, 3 and 5 first.
template <typename Take>
void sieve_up_to(std::uint64_t limit, Take&& take) {
  // The sieve's set bits stand only for values 30 times a byte index plus a bit value, so 2, 3 and
  // 5 are handed over here first.
  for (std::uint32_t prime : {2u, 3u, 5u}) {
    if (prime <= limit) take(prime);
  }
  PrimeSieve sieve;
  start_sieve(sieve);
  for (;;) {
    sieve_next_segment(sieve);
    for (std::size_t at = 0; at < kSieveSegmentBytes; at += 8) {
      std::uint64_t word;
      // Copying into a word reads eight segment bytes at once, whatever the alignment of the data.
      std::memcpy(&word, sieve.segment.data() + at, sizeof word);
      // Clearing the lowest set bit each turn walks the set bits upwards; returning at the first
      // prime past limit relies on that rising order.
      for (; word != 0; word &= word - 1) {
        // For example, bit 0 of the word at byte 8 of a sieve whose first_byte is 0 gives 240 plus
        // that bit's value.
        std::uint64_t prime =
            30 * (sieve.first_byte + at) + kWordBitValue.value[std::countr_zero(word)];
        if (prime > limit) return;
        take(static_cast<std::uint32_t>(prime));
      }
    }
  }
}

TEST(PrimeSieve, FindsThePrimesOfAnIndependentSieve) {
  const std::uint32_t limit = 20000000;  // ten segments
  std::vector<std::uint32_t> found;
  sieve_up_to(limit, [&](std::uint32_t prime) { found.push_back(prime); });
  EXPECT_TRUE(found == sieve_primes(limit + 1));
}

TEST(PrimeSieve, FindsEveryPrimeBelow2To32) {
  std::uint64_t count = 0;
  std::uint32_t largest = 0;
  sieve_up_to(UINT32_MAX, [&](std::uint32_t prime) {
    ++count;
    largest = prime;
  });
  // There are 203280221 primes below 2^32, and 4294967291 is the largest of them.
  EXPECT_EQ(count, 203280221u);
  EXPECT_EQ(largest, 4294967291u);
}

TEST(PrimeStream, HandsOutThePrimesAboveAnyStart) {
  const std::vector<std::uint32_t> primes = sieve_primes(4000000);
  const std::uint32_t segment_end = 30 * kSieveSegmentBytes;
  // Starts just before, at and just past segment_end check the step from one segment into the
  // next.
  for (std::uint32_t after : {0u, 1u, 2u, 4u, 5u, 6u, 7u, 28u, 29u, segment_end - 31,
                              segment_end - 1, segment_end, 2 * segment_end + 13}) {
    PrimeStream stream;
    start_prime_stream(stream, after);
    auto expected = std::upper_bound(primes.begin(), primes.end(), after);
    for (int i = 0; i < 1000; ++i, ++expected) {
      ASSERT_EQ(next_prime(stream), *expected) << after << " + " << i;
    }
  }
  // The last primes below 2^32, and then none.
  PrimeStream stream;
  start_prime_stream(stream, 4294967279u);
  // After 4294967279 only 4294967291 remains, so the stream then answers 0 for none.
  EXPECT_EQ(next_prime(stream), 4294967291u);
  EXPECT_EQ(next_prime(stream), 0u);
  start_prime_stream(stream, 4294967291u);
  EXPECT_EQ(next_prime(stream), 0u);
}

}  // namespace
}  // namespace zorvek::testing
