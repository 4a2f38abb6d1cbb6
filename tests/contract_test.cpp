// The requirements stated in the headers are checked where the build keeps
// assertions (the sanitizer build): a broken one ends the process at once
// instead of reading or writing out of bounds.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "generation/prime_search.h"
#include "primes/block_kernel.h"
#include "primes/trial_division.h"
#include "store/digit_parse.h"

namespace zorvek {
namespace {

TEST(Contracts, EachBrokenRequirementEndsTheProcess) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out of this build; a Debug build (CI's sanitizer "
                  "build) runs these checks";
#endif
  // A fresh process for each case: the generation run may have started a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::uint32_t> primes = {2, 3, 5, 7};
  Chunk found;
  BlockScratch scratch;
  PrimeList empty;
  // Each case names the check that must catch it: its file and its condition.
  struct Case {
    const char* check;
    std::function<void()> call;
  };
  for (const Case& c : {
           Case{"block_kernel.cpp.*kDivisorCeiling < first",
                [&] { decide_block(Kernel::kPlain, 100, 200, scratch, found); }},
           Case{"block_kernel.cpp.*last - first < kBlockSpan",
                [&] { decide_block(Kernel::kPlain, 70000, 70000 + kBlockSpan, scratch, found); }},
           Case{"block_kernel.cpp.*first <= last",
                [&] { decide_block(Kernel::kPlain, 70010, 70000, scratch, found); }},
           Case{"block_kernel.cpp.*last <= UINT32_MAX",
                [&] { decide_block(Kernel::kPlain, 4294967290u, 4294967296u, scratch, found); }},
           Case{"trial_division.cpp.*prime_count > 0", [&] { is_prime(primes.data(), 9, 0); }},
           Case{"prime_search.h.*list.prime_count >= 1",
                [&] { search_primes(empty, 10, [](std::uint32_t) { return true; }); }},
           Case{"digit_parse.h.*length <= 8", [&] { digits_value(load_word("123456789"), 9); }},
       }) {
    EXPECT_DEATH(c.call(), c.check) << c.check;
  }
}

}  // namespace
}  // namespace zorvek
