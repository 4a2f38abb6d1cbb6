// The sieve that proves the list, against an independent one, and the proof
// of lists with faults where its segments begin and end, on a second thread
// (fed as the import feeds it) and on the caller's.
#include "store/list_proof.h"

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
  for (std::uint32_t prime : {2u, 3u, 5u}) {
    if (prime <= limit) take(prime);
  }
  PrimeSieve sieve;
  start_sieve(sieve);
  for (;;) {
    sieve_next_segment(sieve);
    for (std::size_t at = 0; at < kSieveSegmentBytes; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, sieve.segment.data() + at, sizeof word);
      for (; word != 0; word &= word - 1) {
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
  EXPECT_EQ(count, 203280221u);
  EXPECT_EQ(largest, 4294967291u);
}

TEST(PrimeStream, HandsOutThePrimesAboveAnyStart) {
  const std::vector<std::uint32_t> primes = sieve_primes(4000000);
  const std::uint32_t segment_end = 30 * kSieveSegmentBytes;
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
  EXPECT_EQ(next_prime(stream), 4294967291u);
  EXPECT_EQ(next_prime(stream), 0u);
  start_prime_stream(stream, 4294967291u);
  EXPECT_EQ(next_prime(stream), 0u);
}

struct Outcome {
  std::uint32_t index;
  std::string fault;
};

// Proves list on a second thread, handing the entries over in pieces as the
// import does, or at the end on this one.
Outcome prove(const std::vector<std::uint32_t>& list, bool in_parallel) {
  ListProof proof;
  start_proof(proof, list.data(), in_parallel);
  if (in_parallel) {
    for (std::size_t published = 0; published + 4096 < list.size(); published += 4096) {
      publish_entries(proof, static_cast<std::uint32_t>(published));
    }
  }
  finish_proof(proof, static_cast<std::uint32_t>(list.size()));
  return {proof.fault_index, proof.fault};
}

TEST(ListProof, NamesTheFirstEntryThatIsNotThePrimeAtItsPlace) {
  const std::vector<std::uint32_t> primes = sieve_primes(5000000);  // 348,513 primes
  // A segment of the sieve covers 30 * kSieveSegmentBytes integers.
  const std::uint64_t segment_end = 30 * kSieveSegmentBytes;
  std::size_t last_below = 0;  // the last prime of the first segment
  while (primes[last_below + 1] < segment_end) ++last_below;

  auto first = [&](std::size_t count) {
    return std::vector<std::uint32_t>(primes.begin(), primes.begin() + count);
  };
  auto without = [&](std::size_t count, std::size_t left_out) {
    std::vector<std::uint32_t> list = first(count);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(left_out));
    return list;
  };
  auto with = [&](std::size_t count, std::size_t at, std::uint32_t value) {
    std::vector<std::uint32_t> list = first(count);
    list[at] = value;
    return list;
  };
  auto with2 = [&](std::size_t count, std::size_t at, std::uint32_t value, std::size_t at2,
                   std::uint32_t value2) {
    std::vector<std::uint32_t> list = with(count, at, value);
    list[at2] = value2;
    return list;
  };
  struct Case {
    const char* name;
    std::vector<std::uint32_t> list;
    std::uint32_t index;
    std::string fault;  // empty: proven
  };
  const std::string at_end = std::to_string(primes[last_below + 1]);
  for (const Case& c : {
           Case{"nothing", {}, 0, ""},
           Case{"2", {2}, 0, ""},
           Case{"2 3 5 7", {2, 3, 5, 7}, 0, ""},
           Case{"the first 100,000", first(100000), 0, ""},
           Case{"up to the end of a segment", first(last_below + 1), 0, ""},
           Case{"one past the end of a segment", first(last_below + 2), 0, ""},
           Case{"4 for 3", {2, 4}, 1, "4 ist keine Primzahl, erwartet wurde 3"},
           Case{"3 first", {3, 5}, 0, "die Primzahl 2 fehlt vor 3"},
           Case{"13 left out", {2, 3, 5, 7, 11, 17}, 5, "die Primzahl 13 fehlt vor 17"},
           Case{"9 before 11", {2, 3, 5, 7, 9, 11}, 4, "9 ist keine Primzahl, erwartet wurde 11"},
           Case{"9 last", {2, 3, 5, 7, 9}, 4, "9 ist keine Primzahl, erwartet wurde 11"},
           Case{"49 last",
                {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 49},
                15,
                "49 ist keine Primzahl, erwartet wurde 53"},
           Case{"past the last prime below 2^32",
                {2, 3, 4294967291u, 4294967295u},
                2,
                "die Primzahl 5 fehlt vor 4294967291"},
           Case{"the last of a segment left out", without(last_below + 3, last_below),
                static_cast<std::uint32_t>(last_below),
                "die Primzahl " + std::to_string(primes[last_below]) + " fehlt vor " + at_end},
           Case{"the first of a segment left out", without(last_below + 3, last_below + 1),
                static_cast<std::uint32_t>(last_below + 1),
                "die Primzahl " + at_end + " fehlt vor " + std::to_string(primes[last_below + 2])},
           Case{"a composite after the last of a segment",
                with(last_below + 2, last_below + 1, static_cast<std::uint32_t>(segment_end + 1)),
                static_cast<std::uint32_t>(last_below + 1),
                std::to_string(segment_end + 1) + " ist keine Primzahl, erwartet wurde " + at_end},
           // Several segments: the last ones are proven from the top down, and
           // of two faults the one with the lower index is named.
           Case{"a fault in the last segment", with(290000, 289990, primes[289990] + 2), 289990,
                std::to_string(primes[289990] + 2) + " ist keine Primzahl, erwartet wurde " +
                    std::to_string(primes[289990])},
           Case{"two faults", with2(290000, 20, 74, 289990, primes[289990] + 2), 20,
                "74 ist keine Primzahl, erwartet wurde 73"},
           Case{"deep inside, raised by one", with(200000, 150000, primes[150000] + 1), 150000,
                std::to_string(primes[150000] + 1) + " ist keine Primzahl, erwartet wurde " +
                    std::to_string(primes[150000])},
       }) {
    for (bool in_parallel : {true, false}) {
      Outcome outcome = prove(c.list, in_parallel);
      EXPECT_EQ(outcome.fault, c.fault) << c.name << (in_parallel ? ", in parallel" : "");
      if (!c.fault.empty()) {
        EXPECT_EQ(outcome.index, c.index) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace zorvek::testing
