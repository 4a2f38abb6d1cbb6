// The sieve that proves the list, against an independent one.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "primes/prime_stream.h"
#include "primes/sieve_kernels.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

// The primes of the first `bytes` bytes of a sieve's segment, 2, 3 and 5 left out.
std::vector<std::uint32_t> primes_of(const PrimeSieve& sieve, std::size_t bytes) {
  std::vector<std::uint32_t> primes;
  for (std::size_t at = 0; at < bytes; ++at) {
    for (unsigned bits = sieve.segment[at]; bits != 0; bits &= bits - 1) {
      const std::uint64_t n = 30 * (sieve.first_byte + at) + kWheelResidue[std::countr_zero(bits)];
      if (n <= UINT32_MAX) primes.push_back(static_cast<std::uint32_t>(n));
    }
  }
  return primes;
}

// Each test runs with each sieve kernel the processor has, forced.
using SieveKernelTest =
    ForcedPathTest<SieveKernel, sieve_kernel_supported, use_sieve_kernel, fastest_sieve_kernel>;

using PrimeSieveTest = SieveKernelTest;
using PrimeStreamTest = SieveKernelTest;

// Parts of the longest size, one after the other, and a short one alone.
TEST_P(PrimeSieveTest, LongPartsHoldThePrimesOfAnIndependentSieve) {
  const std::vector<std::uint32_t> expected = sieve_primes(20000000);  // five long parts
  std::vector<std::uint32_t> found = {2, 3, 5};
  PrimeSieve sieve;
  start_sieve_at(sieve, 0);
  while (found.back() < 20000000) {
    sieve_next_bytes(sieve, kSieveLongestPartBytes);
    for (std::uint32_t prime : primes_of(sieve, kSieveLongestPartBytes)) found.push_back(prime);
  }
  found.resize(std::upper_bound(found.begin(), found.end(), 19999999u) - found.begin());
  EXPECT_TRUE(same_numbers(found, expected));
  start_sieve_at(sieve, 3 * kSieveLongestPartBytes);
  sieve_next_bytes(sieve, 4096);
  EXPECT_TRUE(same_numbers(
      primes_of(sieve, sieve.part_bytes),
      primes_between(30 * sieve.first_byte, 30 * (sieve.first_byte + sieve.part_bytes) - 1)));
}

TEST_P(PrimeSieveTest, PartsOfAnySizeFromAnyStartHoldThePrimesOfAnIndependentSieve) {
  // Starts where the patterns and the turns of the first primes begin, inside
  // and between words, and near 2^32; parts shorter and longer than a block,
  // than the room for the strikes past a part, and than the patterns' steps.
  const std::vector<std::size_t> parts = {1,     3,     8,     100,   257,    4097,
                                          32768, 32769, 65536, 70000, 131072, 8};
  for (const std::uint64_t start :
       {0ull, 1ull, 5ull, 7ull, 8ull, 1000ull, 6000000ull, 143165576ull - 600000}) {
    PrimeSieve sieve;
    start_sieve_at(sieve, start);
    std::uint64_t byte = start;
    for (std::size_t bytes : parts) {
      if (byte + bytes > 143165577) bytes = 143165577 - byte;
      sieve_next_bytes(sieve, bytes);
      ASSERT_EQ(sieve.first_byte, byte);
      std::vector<std::uint32_t> expected =
          primes_between(30 * byte, std::min<std::uint64_t>(30 * (byte + bytes) - 1, UINT32_MAX));
      std::erase_if(expected, [](std::uint32_t n) { return n < 7; });
      ASSERT_TRUE(same_numbers(primes_of(sieve, bytes), expected))
          << "from byte " << byte << ", " << bytes;
      byte += bytes;
    }
  }
}

TEST_P(PrimeStreamTest, HandsOutThePrimesAboveAnyStartAlikeOneByOneAndInChunks) {
  const std::uint32_t part_end = 30 * 64;  // the stream's first part from 0
  for (std::uint32_t after :
       {0u, 1u, 2u, 4u, 5u, 6u, 7u, 28u, 29u, 239u, 240u, part_end - 31, part_end - 1, part_end,
        2u * 30 * 65536 + 13, 2147483647u, 4000000000u, 4294000000u}) {
    const std::vector<std::uint32_t> expected =
        primes_between(std::uint64_t{after} + 1,
                       std::min<std::uint64_t>(std::uint64_t{after} + 12000000, UINT32_MAX));
    // One by one, and in chunks of sizes around a word's primes and beyond.
    PrimeStream one_by_one;
    start_prime_stream(one_by_one, after);
    std::vector<std::uint32_t> each(expected.size());
    for (std::uint32_t& prime : each) prime = next_prime(one_by_one);
    ASSERT_TRUE(same_numbers(each, expected)) << "one by one after " << after;
    for (std::size_t chunk : {1, 7, 16, 17, 63, 64, 65, 1000, 65536}) {
      PrimeStream stream;
      start_prime_stream(stream, after);
      std::vector<std::uint32_t> found;
      std::vector<std::uint32_t> buffer(chunk + 64);
      while (found.size() < expected.size()) {
        // Nothing is written past room.
        const std::size_t room = std::min(chunk, expected.size() - found.size());
        std::fill(buffer.begin(), buffer.end(), 1);
        ASSERT_EQ(next_primes(stream, buffer.data(), room), room) << after;
        ASSERT_EQ(std::count(buffer.begin() + room, buffer.end(), 1),
                  static_cast<long>(buffer.size() - room))
            << after;
        found.insert(found.end(), buffer.begin(), buffer.begin() + room);
      }
      ASSERT_TRUE(same_numbers(found, expected)) << after << " in chunks of " << chunk;
    }
  }
}

TEST_P(PrimeStreamTest, KernelsTakeWholeWordsThatFitAndWriteNothingPastRoom) {
  // Words as dense as the sieve never holds them (all 64 bits), empty ones,
  // and one bit; integers up to 2^32 - 1.
  const std::vector<std::uint64_t> words = {~0ull, 0, ~0ull, 1ull << 63, ~0ull, 0x8000000000000001};
  // Laid out as the sieve holds its words on every processor: the low byte first.
  std::vector<std::uint8_t> sieve(8 * words.size());
  for (std::size_t i = 0; i < sieve.size(); ++i) {
    sieve[i] = static_cast<std::uint8_t>(words[i / 8] >> 8 * (i % 8));
  }
  const std::uint32_t base = UINT32_MAX + 1ull - 240 * words.size();
  std::vector<std::uint32_t> expected;
  std::vector<std::size_t> after_word;  // primes up to the end of each word
  for (std::size_t k = 0; k < words.size(); ++k) {
    for (unsigned bit = 0; bit < 64; ++bit) {
      if ((words[k] >> bit & 1) != 0) expected.push_back(base + 240 * k + kWordBitValue.value[bit]);
    }
    after_word.push_back(expected.size());
  }
  for (std::size_t room = 0; room <= expected.size() + 1; ++room) {
    std::vector<std::uint32_t> out(room + 64, 1);
    const PrimesTaken taken =
        take_primes(GetParam(), sieve.data(), words.size(), base, out.data(), room);
    const std::size_t whole =
        std::upper_bound(after_word.begin(), after_word.end(), room) - after_word.begin();
    ASSERT_EQ(taken.words, whole) << room;
    ASSERT_EQ(taken.primes, whole == 0 ? 0 : after_word[whole - 1]) << room;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + taken.primes, expected.begin())) << room;
    EXPECT_EQ(std::count(out.begin() + room, out.end(), 1), 64) << room;
  }
}

TEST_P(PrimeStreamTest, HandsOutEveryPrimeBelow2To32AndThenNone) {
  // Every prime from the stream in chunks as the import takes them, against
  // the sieve read bit by bit, and windows against the independent sieve.
  PrimeStream stream;
  start_prime_stream(stream, 0);
  std::vector<std::uint32_t> chunk(65536);
  std::size_t count = next_primes(stream, chunk.data(), 3);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(chunk[0], 2u);
  EXPECT_EQ(chunk[2], 5u);
  PrimeSieve sieve;
  start_sieve_at(sieve, 0);
  std::uint64_t total = 3;
  std::uint32_t largest = 0;
  std::size_t chunks = 0;
  std::vector<std::uint32_t> from_sieve;
  std::size_t used = 0;
  for (;;) {
    count = next_primes(stream, chunk.data(), chunk.size());
    for (std::size_t i = 0; i < count;) {
      if (used == from_sieve.size()) {
        sieve_next_bytes(sieve, kSieveLongestPartBytes);
        from_sieve = primes_of(sieve, kSieveLongestPartBytes);
        used = 0;
      }
      const std::size_t n = std::min(count - i, from_sieve.size() - used);
      ASSERT_TRUE(
          same_numbers(std::span(chunk).subspan(i, n), std::span(from_sieve).subspan(used, n)))
          << "from prime " << total + i;
      i += n;
      used += n;
    }
    if (count > 0 && chunks++ % 500 == 0) {
      ASSERT_TRUE(
          same_numbers(std::span(chunk).first(count), primes_between(chunk[0], chunk[count - 1])));
    }
    total += count;
    if (count > 0) largest = chunk[count - 1];
    if (count < chunk.size()) break;
  }
  EXPECT_EQ(total, 203280221u);
  EXPECT_EQ(largest, 4294967291u);
  EXPECT_EQ(next_primes(stream, chunk.data(), chunk.size()), 0u);
  EXPECT_EQ(next_prime(stream), 0u);
  // The last primes below 2^32 from near the end, and then none.
  start_prime_stream(stream, 4294967279u);
  EXPECT_EQ(next_primes(stream, chunk.data(), 5), 1u);
  EXPECT_EQ(chunk[0], 4294967291u);
  start_prime_stream(stream, 4294967279u);
  EXPECT_EQ(next_prime(stream), 4294967291u);
  EXPECT_EQ(next_prime(stream), 0u);
  start_prime_stream(stream, 4294967291u);
  EXPECT_EQ(next_prime(stream), 0u);
  start_prime_stream(stream, UINT32_MAX);
  EXPECT_EQ(next_primes(stream, chunk.data(), 5), 0u);
}

const auto kSieveKernels = ::testing::Values(SieveKernel::kPlain, SieveKernel::kAvx512);
std::string kernel_name(const ::testing::TestParamInfo<SieveKernel>& info) {
  return info.param == SieveKernel::kPlain ? "plain" : "avx512";
}
INSTANTIATE_TEST_SUITE_P(AllKernels, PrimeSieveTest, kSieveKernels, kernel_name);
INSTANTIATE_TEST_SUITE_P(AllKernels, PrimeStreamTest, kSieveKernels, kernel_name);

}  // namespace
}  // namespace zorvek::testing
