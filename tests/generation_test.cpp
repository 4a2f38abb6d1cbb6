#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <thread>
#include <vector>

#include "generation/generation_run.h"
#include "generation/surplus_adoption.h"
#include "generation/trial_division.h"
#include "store/prime_output.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

TEST(IsPrime, DecidesByTheKnownPrimes) {
  std::vector<std::uint32_t> primes = sieve_primes(100);
  struct Case {
    std::uint32_t candidate;
    std::uint32_t known;  // how many of the primes the test may use
    bool expected;
  };
  for (Case c : {Case{8, 4, false}, Case{11, 4, true}, Case{25, 4, false}, Case{49, 4, false},
                 Case{121, 5, false}, Case{29, 9, true}, Case{9, 2, false}, Case{3, 1, true},
                 Case{97, 10, true}, Case{91, 6, false}}) {
    EXPECT_EQ(is_prime(primes.data(), c.candidate, c.known), c.expected) << c.candidate;
  }
}

TEST(IsPrime, BoundIsRootPlusOneAndTheFirstPrimeAboveIsStillTried) {
  EXPECT_EQ(sqrt_bound_of(8), 3u);
  EXPECT_EQ(sqrt_bound_of(11), 4u);
  EXPECT_EQ(sqrt_bound_of(4294967295u), 65536u);
  // A list with gaps shows the order of the checks: 35 has the bound 6, and 7, the first
  // entry above it, is still tried as a divisor, so 35 is rejected.
  const std::uint32_t gapped[] = {2, 7, 11};
  EXPECT_FALSE(is_prime(gapped, 49, 3));
  EXPECT_FALSE(is_prime(gapped, 35, 3));
  EXPECT_TRUE(is_prime(gapped, 15, 3));  // 3 and 5 are not in this list
}

// Runs extend_primes on a list in a scratch directory; returns the appended bytes.
struct Extension {
  std::vector<std::uint32_t> primes;
  std::uint32_t prime_count;
  RunResult result;
  std::string written;
};

Extension extend(std::vector<std::uint32_t> known, std::uint32_t capacity,
                 std::uint32_t target_count, RunWatch* watch = nullptr) {
  ScratchDirectory dir;
  Extension extension{std::move(known), 0, {}, {}};
  extension.prime_count = static_cast<std::uint32_t>(extension.primes.size());
  extension.primes.resize(std::max<std::size_t>(capacity, extension.primes.size()));
  PrimeOutput output;
  EXPECT_TRUE(open_prime_output(output, 0).ok());
  extension.result =
      extend_primes(extension.primes, extension.prime_count, capacity, target_count, output, watch);
  EXPECT_TRUE(close_prime_output(output).ok());
  extension.written = read_file("primzahlen.dat");
  return extension;
}

TEST(ExtendPrimes, EndsAtTargetCapacityOrNotAtAll) {
  struct Case {
    std::uint32_t capacity;
    std::uint32_t target;
    std::uint32_t final_count;
    RunEnd end;
    const char* written;
  };
  for (Case c :
       {Case{100, 10, 10, RunEnd::kTargetReached, "11\n13\n17\n19\n23\n29\n"},
        Case{100, 4, 4, RunEnd::kTargetReached, ""}, Case{100, 2, 4, RunEnd::kTargetReached, ""},
        Case{6, 10, 6, RunEnd::kCapacityReached, "11\n13\n"},
        Case{4, 10, 4, RunEnd::kCapacityReached, ""}}) {
    Extension e = extend({2, 3, 5, 7}, c.capacity, c.target);
    EXPECT_EQ(e.prime_count, c.final_count);
    EXPECT_EQ(e.result.end, c.end);
    EXPECT_EQ(e.written, native(c.written));
    EXPECT_TRUE(e.result.status.ok());
  }
}

TEST(ExtendPrimes, MatchesASieveForTheFirstTenThousand) {
  Extension e = extend({2, 3, 5, 7}, 10000, 10000);
  std::vector<std::uint32_t> expected = sieve_primes(104730);
  ASSERT_EQ(expected.size(), 10000u);
  EXPECT_EQ(e.primes, expected);
  EXPECT_EQ(e.written, primes_text(10000).substr(primes_text(4).size()));
}

TEST(ExtendPrimes, AStopRequestEndsTheRunAfterThePrimeBeingWritten) {
  // Asked before the run: nothing is written, and the watch shows where the list stands.
  std::atomic<int> stop{130};
  RunWatch before;
  before.stop = &stop;
  Extension e = extend({2, 3, 5, 7}, 1000000, 1000000, &before);
  EXPECT_EQ(e.result.end, RunEnd::kInterrupted);
  EXPECT_EQ(e.prime_count, 4u);
  EXPECT_EQ(e.written, "");
  EXPECT_EQ(before.reached.load(), std::uint64_t{4} << 32 | 7);

  // Asked from another thread while the run goes, as a signal is: the file holds exactly
  // the primes counted, and the watch names the count and the last of them.
  std::atomic<int> later{0};
  RunWatch running;
  running.stop = &later;
  std::thread asker([&] {
    while ((running.reached.load() >> 32) < 200000) std::this_thread::yield();
    later = 143;
  });
  Extension s = extend({2, 3, 5, 7}, 1000000, 1000000, &running);
  asker.join();
  EXPECT_EQ(s.result.end, RunEnd::kInterrupted);
  EXPECT_GE(s.prime_count, 200000u);
  EXPECT_LT(s.prime_count, 1000000u);
  EXPECT_TRUE(s.written == primes_text(s.prime_count).substr(primes_text(4).size()));
  EXPECT_EQ(running.reached.load(),
            std::uint64_t{s.prime_count} << 32 | s.primes[s.prime_count - 1]);
}

TEST(ExtendPrimes, StopsAtTheEndOfThe32BitRangeWithoutWrapping) {
  std::vector<std::uint32_t> known = sieve_primes(65536);
  known.push_back(4294967279u);
  std::uint32_t count = static_cast<std::uint32_t>(known.size());
  Extension e = extend(known, count + 10, 4294967295u);
  EXPECT_EQ(e.result.end, RunEnd::kRangeExhausted);
  EXPECT_EQ(e.prime_count, count + 1);
  EXPECT_EQ(e.primes[count], 4294967291u);
  EXPECT_EQ(e.written, native("4294967291\n"));
}

TEST(ExtendPrimes, FullListAtTheLastPrimeEndsWithTheRangeNotTheCapacity) {
  std::vector<std::uint32_t> known = sieve_primes(65536);
  known.push_back(4294967279u);
  auto count = static_cast<std::uint32_t>(known.size());
  Extension e = extend(known, count + 1, 4294967295u);
  EXPECT_EQ(e.prime_count, count + 1);
  EXPECT_EQ(e.result.end, RunEnd::kRangeExhausted);
}

TEST(ExtendPrimes, NeverWritesPastTheArrayWhateverTheCapacity) {
  // Without 3 in the list, 9, 15, 21, ... pass the test too: such a list finds
  // more "primes" than there are below 2^32, so the capacity alone cannot bound it.
  constexpr std::uint32_t kGuard = 0xDEADBEEF;
  for (const std::vector<std::uint32_t>& known :
       {std::vector<std::uint32_t>{2, 3, 5, 7}, std::vector<std::uint32_t>{2, 5, 7},
        sieve_primes(65538)}) {
    ScratchDirectory dir;
    const std::size_t length = known.size() + 40;
    std::vector<std::uint32_t> memory(length + 8, kGuard);
    std::copy(known.begin(), known.end(), memory.begin());
    auto count = static_cast<std::uint32_t>(known.size());
    PrimeOutput output;
    ASSERT_TRUE(open_prime_output(output, 0).ok());
    RunResult run =
        extend_primes(std::span(memory.data(), length), count, UINT32_MAX, UINT32_MAX, output);
    ASSERT_TRUE(close_prime_output(output).ok());
    EXPECT_EQ(count, length) << known.size();
    EXPECT_EQ(run.end, RunEnd::kCapacityReached) << known.size();
    EXPECT_EQ(std::count(memory.begin() + length, memory.end(), kGuard), 8) << known.size();
  }
}

// With the array full, what follows the list is only checked: the next primes
// are kept, and nothing may follow the last prime below 2^32 but what a write
// cut short leaves.
TEST(SurplusAdoption, WhatFollowsAFullArrayIsCheckedAndKept) {
  struct Case {
    const char* name;
    std::string after;  // the file after the list
    bool ok;
    std::uint64_t kept;  // bytes of `after` kept
  };
  for (const Case& c : {Case{"the next prime", "4294967291\n", true, 11},
                        Case{"a torn next prime", "42949", true, 0},
                        Case{"zero bytes", std::string(5, '\0'), true, 0},
                        Case{"past the last prime", "4294967291\n4294967293\n", false, 0},
                        Case{"a wrong prime", "4294967231\n", false, 0}}) {
    ScratchDirectory dir;
    // Only the list's last entry matters once the array is full.
    std::vector<std::uint32_t> primes = {2, 3, 5, 4294967279u};
    const std::string list = "2\n3\n5\n4294967279\n";
    write_file("primzahlen.dat", list + c.after);
    std::uint32_t count = 4;
    Adoption adoption = adopt_surplus(primes, count, 4, list.size(), 5);
    EXPECT_EQ(adoption.status.ok(), c.ok) << c.name << ": " << adoption.status.error;
    EXPECT_EQ(count, 4u) << c.name;
    if (c.ok) {
      EXPECT_EQ(adoption.keep_size, list.size() + c.kept) << c.name;
    } else if (c.after.size() > 12) {
      EXPECT_NE(adoption.status.error.find(
                    "Zeile 6: nach 4294967291 folgt keine Primzahl mehr, gefunden \"4294967293\""),
                std::string::npos)
          << adoption.status.error;
    } else {
      EXPECT_NE(adoption.status.error.find("Zeile 5: erwartet wurde die naechste Primzahl "
                                           "4294967291, gefunden \"4294967231\""),
                std::string::npos)
          << adoption.status.error;
    }
  }
}

TEST(ExtendPrimes, EmptyListDoesNothing) {
  Extension e = extend({}, 10, 10);
  EXPECT_EQ(e.prime_count, 0u);
  EXPECT_EQ(e.written, "");
}

}  // namespace
}  // namespace zorvek::testing
