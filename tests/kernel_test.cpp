// The block kernels against an independent sieve, each kernel forced on where
// the processor has it, and the generation run with each of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "primes/block_kernel.h"
#include "generation/generation_run.h"
#include "primes/trial_division.h"
#include "store/number_lines.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

// The primes in [first, last], by a segmented sieve with the small primes.
std::vector<std::uint32_t> sieve_range(std::uint64_t first, std::uint64_t last) {
  static const std::vector<std::uint32_t> small = sieve_primes(65536);
  std::vector<bool> composite(last - first + 1, false);
  for (std::uint64_t p : small) {
    std::uint64_t start = std::max(p * p, (first + p - 1) / p * p);
    for (std::uint64_t m = start; m <= last; m += p) composite[m - first] = true;
  }
  std::vector<std::uint32_t> primes;
  for (std::uint64_t n = first; n <= last; ++n) {
    if (!composite[n - first]) primes.push_back(static_cast<std::uint32_t>(n));
  }
  return primes;
}

class KernelTest : public ::testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!kernel_supported(GetParam())) GTEST_SKIP() << "the processor lacks this kernel";
  }
  void TearDown() override { use_kernel(fastest_kernel()); }
};

TEST_P(KernelTest, BlocksMatchASieve) {
  struct Range {
    std::uint64_t first;
    std::uint64_t last;
  };
  constexpr std::uint64_t kStretch = 1 << 15;  // where the 16-bit lanes start anew
  for (Range range : {Range{65538, 65538 + kBlockSpan - 1}, Range{67867900, 67868100},
                      Range{1000003, 1000003 + kBlockSpan - 1}, Range{4294967200u, 4294967295u},
                      Range{4294967295u - kBlockSpan + 1, 4294967295u}, Range{100001, 100001},
                      Range{2147483647u, 2147483647u}, Range{70001, 70001 + kStretch - 2},
                      Range{70001, 70001 + kStretch - 1}, Range{70001, 70001 + kStretch},
                      Range{4294000000u, 4294000000u + 2 * kStretch + 6}}) {
    Chunk found;
    BlockScratch scratch;
    decide_block(GetParam(), range.first, range.last, scratch, found);
    EXPECT_EQ(std::vector<std::uint32_t>(found.begin(), found.end()),
              sieve_range(range.first, range.last))
        << range.first << ".." << range.last;
  }
}

TEST_P(KernelTest, EveryCountOfCandidatesMatchesThePlainKernelAndASieve) {
  // Ranges of 1 to 300 integers hold 0 to 80 candidates prime to 2, 3 and 5:
  // every way a vector of 8, 16 or 32 lanes can be filled, and several vectors.
  for (std::uint64_t first : {65538ull, 1000003ull, 4294967295ull - 300}) {
    for (std::uint64_t length = 1; length <= 300; ++length) {
      const std::uint64_t last = first + length - 1;
      Chunk found;
      Chunk plain;
      BlockScratch scratch;
      decide_block(GetParam(), first, last, scratch, found);
      decide_block(Kernel::kPlain, first, last, scratch, plain);
      EXPECT_EQ(found, plain) << first << ".." << last;
      EXPECT_EQ(std::vector<std::uint32_t>(found.begin(), found.end()), sieve_range(first, last))
          << first << ".." << last;
    }
  }
}

TEST_P(KernelTest, ExtendPrimesGivesTheSameFileAsASieve) {
  ScratchDirectory dir;
  use_kernel(GetParam());
  const std::uint32_t target = 300000;
  PrimeList list = list_of({2, 3, 5, 7}, target);
  RunResult run;
  {
    ListFiles files = new_primes_file();
    run = extend_primes(list, target, files);
    ASSERT_TRUE(close_list_files(files).ok());
  }
  EXPECT_EQ(run.end, RunEnd::kTargetReached);
  EXPECT_EQ(list.prime_count, target);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(target).substr(primes_text(4).size()));
}

INSTANTIATE_TEST_SUITE_P(AllKernels, KernelTest,
                         ::testing::Values(Kernel::kPlain, Kernel::kAvx2, Kernel::kAvx512,
                                           Kernel::kAvx512Short),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                           switch (info.param) {
                             case Kernel::kPlain:
                               return "plain";
                             case Kernel::kAvx2:
                               return "avx2";
                             case Kernel::kAvx512:
                               return "avx512";
                             case Kernel::kAvx512Short:
                               return "avx512short";
                           }
                           return "unknown";
                         });

// The paths the program picks on a processor model it is run as: what the
// model has, the fastest first.
TEST(ProcessorChoice, EachModelGetsTheFastestPathsItHas) {
  struct Choice {
    Kernel kernel;
    LineParser parser;
  };
  Choice expected{Kernel::kPlain, LineParser::kPlain};
#if defined(__x86_64__)
  const char* model = std::getenv("ZORVEK_CPU");
  const std::map<std::string, Choice> models = {{"qemu64", {Kernel::kPlain, LineParser::kPlain}},
                                                {"Nehalem", {Kernel::kPlain, LineParser::kPlain}},
                                                {"max", {Kernel::kAvx2, LineParser::kPlain}}};
  if (!under_emulator() || model == nullptr || !models.contains(model)) {
    GTEST_SKIP() << "not run as a known processor model";
  }
  expected = models.at(model);
#endif
  EXPECT_EQ(fastest_kernel(), expected.kernel);
  EXPECT_EQ(fastest_line_parser(), expected.parser);
}

}  // namespace
}  // namespace zorvek::testing
