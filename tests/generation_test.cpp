#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <thread>
#include <vector>

#include "generation/generation_run.h"
#include "generation/prime_search.h"
#include "primes/trial_division.h"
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
  PrimeList list;
  RunResult result;
  std::string written;
};

Extension extend(const std::vector<std::uint32_t>& known, std::uint32_t capacity,
                 std::uint32_t target_count, RunWatch* watch = nullptr) {
  ScratchDirectory dir;
  Extension extension{list_of(known, capacity), {}, {}};
  {
    ListFiles files = new_primes_file();
    extension.result = extend_primes(extension.list, target_count, files, watch);
    EXPECT_TRUE(close_list_files(files).ok());
  }
  extension.written = read_file("primzahlen.dat");
  return extension;
}

TEST(ExtendPrimes, EndsAtTargetCapacityRangeOrNotAtAll) {
  std::vector<std::uint32_t> near_the_end = sieve_primes(65536);
  near_the_end.push_back(4294967279u);  // as if the primes between were there
  const auto end_count = static_cast<std::uint32_t>(near_the_end.size());
  struct Case {
    const char* name;
    std::vector<std::uint32_t> known;
    std::uint32_t capacity;
    std::uint32_t target;
    std::uint32_t final_count;
    RunEnd end;
    std::string written;
  };
  for (const Case& c : {
           Case{"target",
                {2, 3, 5, 7},
                100,
                10,
                10,
                RunEnd::kTargetReached,
                "11\n13\n17\n19\n23\n29\n"},
           Case{"target at the count", {2, 3, 5, 7}, 100, 4, 4, RunEnd::kTargetReached, ""},
           Case{"target below the count", {2, 3, 5, 7}, 100, 2, 4, RunEnd::kTargetReached, ""},
           Case{"capacity", {2, 3, 5, 7}, 6, 10, 6, RunEnd::kCapacityReached, "11\n13\n"},
           Case{"full already", {2, 3, 5, 7}, 4, 10, 4, RunEnd::kCapacityReached, ""},
           Case{"the 32-bit range, no wrap", near_the_end, end_count + 10, 4294967295u,
                end_count + 1, RunEnd::kRangeExhausted, "4294967291\n"},
           Case{"the last prime fills the capacity", near_the_end, end_count + 1, 4294967295u,
                end_count + 1, RunEnd::kRangeExhausted, "4294967291\n"},
           Case{"an empty list", {}, 10, 10, 0, RunEnd::kTargetReached, ""},
       }) {
    Extension e = extend(c.known, c.capacity, c.target);
    EXPECT_EQ(e.list.prime_count, c.final_count) << c.name;
    EXPECT_EQ(e.result.end, c.end) << c.name;
    EXPECT_EQ(e.written, native(c.written)) << c.name;
    EXPECT_TRUE(e.result.status.ok()) << c.name;
  }
}

TEST(ExtendPrimes, MatchesASieveForTheFirstTenThousand) {
  Extension e = extend({2, 3, 5, 7}, 10000, 10000);
  std::vector<std::uint32_t> expected = sieve_primes(104730);
  ASSERT_EQ(expected.size(), 10000u);
  EXPECT_EQ(e.list.prime_count, 10000u);
  EXPECT_EQ(e.list.last_prime, expected.back());
  // The small primes are kept up to 65537, not the whole list.
  EXPECT_TRUE(same_numbers(e.list.small_primes, sieve_primes(65538)));
  EXPECT_TRUE(same_lines(e.written, primes_text(10000).substr(primes_text(4).size())));
}

TEST(ExtendPrimes, AStopRequestedBeforeTheRunWritesNothing) {
  StopRequest stop;
  ASSERT_TRUE(stop.record(130));
  RunWatch watch(&stop);
  Extension e = extend({2, 3, 5, 7}, 1000000, 1000000, &watch);
  EXPECT_EQ(e.result.end, RunEnd::kInterrupted);
  EXPECT_EQ(e.list.prime_count, 4u);
  EXPECT_EQ(e.written, "");
  EXPECT_EQ(watch.reached(), (std::pair<std::uint32_t, std::uint32_t>{4, 7}));
}

// The search takes exactly the primes its caller accepts, in order, and ends
// at the first it declines: so a run that stops, or whose write fails, counts
// exactly the primes written before.
TEST(SearchPrimes, EndsAtTheFirstPrimeDeclinedWithTheListInStep) {
  const std::vector<std::uint32_t> expected = sieve_primes(3000000);
  for (bool decide_ahead : {false, true}) {
    PrimeList list = list_of({2, 3, 5, 7}, 1000000);
    std::vector<std::uint32_t> accepted;
    SearchEnd end = search_primes(
        list, 1000000,
        [&](std::uint32_t prime) {
          if (accepted.size() == 200000) return false;
          accepted.push_back(prime);
          return true;
        },
        decide_ahead);
    EXPECT_EQ(end, SearchEnd::kStopped);
    EXPECT_EQ(list.prime_count, 200004u);
    EXPECT_EQ(list.last_prime, expected[200003]);
    EXPECT_TRUE(std::equal(accepted.begin(), accepted.end(), expected.begin() + 4));
  }
}

}  // namespace
}  // namespace zorvek::testing
