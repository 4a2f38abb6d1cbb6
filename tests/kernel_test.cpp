// The block kernels against an independent sieve, each kernel forced on where
// the processor has it, and the generation run with each of them; and which
// paths of each kind a processor model gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "generation/generation_run.h"
#include "primes/block_kernel.h"
#include "primes/sieve_kernels.h"
#include "primes/trial_division.h"
#include "store/number_lines.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

using KernelTest = ForcedPathTest<Kernel, kernel_supported, use_kernel, fastest_kernel>;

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
    EXPECT_TRUE(same_numbers(found, primes_between(range.first, range.last)))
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
      EXPECT_TRUE(same_numbers(found, plain)) << first << ".." << last;
      EXPECT_TRUE(same_numbers(found, primes_between(first, last))) << first << ".." << last;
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
  EXPECT_TRUE(
      same_lines(read_file("primzahlen.dat"), primes_text(target).substr(primes_text(4).size())));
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

// What a processor has, as far as the program's fast paths ask: the flags
// as /proc/cpuinfo names them.
using Flags = std::set<std::string>;

// Each fast path with what its code is compiled for, the fastest first.
template <typename Path>
using Needs = std::vector<std::pair<Path, Flags>>;
const Needs<Kernel> kKernelNeeds = {
    {Kernel::kAvx512Short, {"avx512f", "avx512bw", "avx512_vbmi2", "popcnt"}},
    {Kernel::kAvx512, {"avx512f", "popcnt"}},
    {Kernel::kAvx2, {"avx2"}}};
const Needs<SieveKernel> kSieveKernelNeeds = {
    {SieveKernel::kAvx512, {"avx512f", "avx512bw", "avx512_vbmi2", "popcnt"}}};
const Needs<LineParser> kLineParserNeeds = {
    {LineParser::kAvx512, {"avx512f", "avx512bw", "avx512vbmi", "avx512vl"}}};

// The first path whose needs the processor has, else plain.
template <typename Path>
Path fastest_of(const Needs<Path>& needs, const Flags& has, Path plain) {
  for (const auto& [path, flags] : needs) {
    if (std::includes(has.begin(), has.end(), flags.begin(), flags.end())) return path;
  }
  return plain;
}

#if defined(__x86_64__)
// The processor models the emulated tests run as (ZORVEK_CPU), and what
// qemu-user gives each of them.
const std::map<std::string, Flags> kEmulatedModels = {
    {"qemu64", {}},               // SSE2 only
    {"Nehalem", {"popcnt"}},      // SSE4.2, no AVX
    {"max", {"popcnt", "avx2"}},  // AVX2, no AVX-512
};

// The feature a model of this processor lacks, as /proc/cpuinfo names it:
// set when the test that makes such models runs EachModelGetsTheFastestPathsItHas.
constexpr const char* kHiddenFlag = "ZORVEK_CPU_HIDDEN";

// The flags of the first processor in /proc/cpuinfo; empty when there is none.
Flags flags_of_this_processor() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    return Flags(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
  }
  return {};
}
#endif

// The paths the program picks on the processor it runs on: what that has,
// the fastest first. What the processor has is told by the model it is run
// as, or by the system, never by the program's own probe.
TEST(ProcessorChoice, EachModelGetsTheFastestPathsItHas) {
  Flags has;  // the fast paths are built for x86-64 alone: elsewhere none
#if defined(__x86_64__)
  if (under_emulator()) {
    const char* model = std::getenv("ZORVEK_CPU");
    if (model == nullptr || !kEmulatedModels.contains(model)) {
      GTEST_SKIP() << "not run as a known processor model";
    }
    has = kEmulatedModels.at(model);
  } else {
    has = flags_of_this_processor();
    if (has.empty()) GTEST_SKIP() << "no /proc/cpuinfo here to tell what the processor has";
    // Run as a model of this processor that lacks a feature (below).
    if (const char* hidden = std::getenv(kHiddenFlag)) has.erase(hidden);
  }
#endif
  const Kernel kernel = fastest_of(kKernelNeeds, has, Kernel::kPlain);
  const SieveKernel sieve_kernel = fastest_of(kSieveKernelNeeds, has, SieveKernel::kPlain);
  const LineParser parser = fastest_of(kLineParserNeeds, has, LineParser::kPlain);
  EXPECT_EQ(fastest_kernel(), kernel);
  EXPECT_EQ(active_kernel(), kernel);
  EXPECT_EQ(fastest_sieve_kernel(), sieve_kernel);
  EXPECT_EQ(active_sieve_kernel(), sieve_kernel);
  EXPECT_EQ(fastest_line_parser(), parser);
  EXPECT_EQ(active_line_parser(), parser);
}

#if defined(__x86_64__) && defined(__linux__)
// A processor with one of two kindred features and not the other (VBMI came
// a generation before VBMI2): this test program runs the test above again as
// a model of this processor that lacks one of them, so that its own probe
// must tell them apart. No path may need what the model lacks.
TEST(ProcessorChoice, AModelLackingOneOfTwoKindredFeaturesGetsNoPathThatNeedsIt) {
  if (const char* why = processor_models_unavailable()) GTEST_SKIP() << why;
  const Flags has = flags_of_this_processor();
  if (!has.contains("avx512vbmi") || !has.contains("avx512_vbmi2")) {
    GTEST_SKIP() << "this processor lacks AVX-512 VBMI or VBMI2, the pair a model would tell apart";
  }
  ScratchDirectory dir;
  for (const char* hidden : {"avx512_vbmi2", "avx512vbmi"}) {
    const std::string output = dir.path() + "/model.out";
    int exit_status = -1;
    try {
      exit_status = run_as_processor_model(
          {"/proc/self/exe", "--gtest_filter=ProcessorChoice.EachModelGetsTheFastestPathsItHas"},
          {hidden}, {std::string(kHiddenFlag) + "=" + hidden}, output, 120);
    } catch (const std::runtime_error& refused) {
      GTEST_SKIP() << refused.what();
    }
    const std::string shown = read_file(output);
    EXPECT_EQ(exit_status, 0) << "without " << hidden << ":\n" << shown;
    EXPECT_NE(shown.find("[       OK ] ProcessorChoice.EachModelGetsTheFastestPathsItHas"),
              std::string::npos)
        << "without " << hidden << ":\n"
        << shown;
  }
}
#endif

}  // namespace
}  // namespace zorvek::testing
