// The requirements stated in the headers are checked where the build keeps
// assertions (the sanitizer build): a broken one ends the process at once
// instead of reading or writing out of bounds.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <sstream>
#include <vector>

#include "generation/block_kernel.h"
#include "generation/generation_run.h"
#include "generation/trial_division.h"
#include "store/digit_parse.h"
#include "store/prime_import.h"
#include "store/prime_output.h"

namespace zorvek {
namespace {

TEST(Contracts, EachBrokenRequirementEndsTheProcess) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out of this build";
#endif
  // A fresh process for each case: the generation run may have started a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<std::uint32_t> primes = {2, 3, 5, 7};
  std::vector<std::uint32_t> found;
  std::uint32_t count = 5;
  PrimeOutput output;
  std::ostringstream console;
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  for (const Case& c : {
           Case{"block starting below the divisors",
                [&] { decide_block(Kernel::kPlain, 100, 200, found); }},
           Case{"block longer than a block",
                [&] { decide_block(Kernel::kPlain, 70000, 70000 + kBlockSpan, found); }},
           Case{"block ending before it starts",
                [&] { decide_block(Kernel::kPlain, 70010, 70000, found); }},
           Case{"block past 2^32",
                [&] { decide_block(Kernel::kPlain, 4294967290u, 4294967296u, found); }},
           Case{"trial division by no prime", [&] { is_prime(primes.data(), 9, 0); }},
           Case{"count beyond the array",
                [&] { extend_primes(std::span(primes), count, 10, 10, output); }},
           Case{"import beyond the array", [&] { import_primes(std::span(primes), 5, console); }},
           Case{"more digits than a word holds", [&] { digits_value(load_word("123456789"), 9); }},
       }) {
    EXPECT_DEATH(c.call(), "Assertion") << c.name;
  }
}

}  // namespace
}  // namespace zorvek
