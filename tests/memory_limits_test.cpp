// Whole runs with little memory: the capacity costs nothing, a large list
// needs a few megabytes, and wherever memory runs out the run ends with
// status 1 and one line that says so, leaving files the next run goes on
// from. (How a generation run or an import leaves the files at each single
// allocation is tested in the process, in out_of_memory_test.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>

#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

// The capacity is only a limit: the largest one costs no memory.
TEST(MemoryLimits, TheLargestCapacityCostsNoMemory) {
  if (const char* why = address_space_cannot_be_limited()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  write_data_files(stored_list(4, 4294967295u));
  // 40 MB of address space: a tenth of four bytes for each prime below 2^32.
  ProcessResult run = run_zorvek(dir.path(), "6\n", "ulimit -v 40000;");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_TRUE(same_data_files(read_data_files(),
                              {.primes = primes_text(6), .count = native("6\n4294967295")}));
}

// The run keeps the list's count, last prime and first primes, not the list:
// ten million primes (40 MB at four bytes each) are read, proven and extended
// in 16 MB of address space.
TEST(MemoryLimits, ALargeListRunsInAFewMegabytes) {
  if (const char* why = address_space_cannot_be_limited()) GTEST_SKIP() << why;
  ScratchDirectory dir;
  const std::string all = primes_text(10000100);
  std::size_t end = 0;
  for (int line = 0; line < 10000000; ++line) end = all.find('\n', end) + 1;
  write_data_files({.primes = all.substr(0, end), .count = "10000000\n20000000"});
  ProcessResult run = run_zorvek(dir.path(), "10000100\n", "ulimit -v 16000;");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_NE(run.output.find("Von 10000000 bis 10000100"), std::string::npos) << run.output;
  EXPECT_TRUE(
      same_data_files(read_data_files(), {.primes = all, .count = native("10000100\n20000000")}));
}

// The two lines a run that runs out of memory ends with.
const std::string kBeforeStarting =
    "Fehler: nicht genug Speicher, um zu starten; primzahlen.dat und config.dat bleiben "
    "unveraendert.\n";
const std::string kDuringTheRun =
    "Fehler: nicht genug Speicher; der Lauf endet hier, jede schon gefundene Primzahl steht in "
    "primzahlen.dat.\n";

// How memory is made to run out.
enum class Limit {
  kAddressSpace,  // ulimit -v, in KiB, from `from` to `to`
  kAllocations,   // every allocation fails from the k-th on, k from `from` to `to`
};

struct MemoryCase {
  const char* name;
  std::uint32_t stored;  // the primes the list holds; 0: a first run
  std::uint32_t capacity;
  std::uint32_t answer;
  Limit limit;
  int from;
  int to;
  int step;  // of the limit; allocations are tried one by one up to 200
};
void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class MemoryRunsOut : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryRunsOut, AnywhereTheRunEndsWithOneLineAndFilesTheNextRunFinishes) {
  const MemoryCase& c = GetParam();
  if (c.limit == Limit::kAddressSpace) {
    if (const char* why = address_space_cannot_be_limited()) GTEST_SKIP() << why;
  }
  DataFiles given;
  if (c.stored > 0) {
    given = {.primes = primes_text(c.stored),
             .count = std::to_string(c.stored) + "\n" + std::to_string(c.capacity)};
  }
  const std::uint32_t whole = std::max(c.answer, std::max<std::uint32_t>(c.stored, 4));
  const DataFiles complete{
      .primes = primes_text(whole),
      .count = native(std::to_string(whole) + "\n" + std::to_string(c.capacity))};
  const std::string answer = std::to_string(c.answer) + "\n";
  bool worked = false;
  int failed = 0;
  for (int at = c.from; at <= c.to && !(worked && c.limit == Limit::kAllocations);
       at += (c.limit == Limit::kAllocations && at < 200) ? 1 : c.step) {
    const std::string where = std::string(c.name) + " at " + std::to_string(at);
    ScratchDirectory dir;
    write_data_files(given);
    const ProcessResult run =
        c.limit == Limit::kAddressSpace
            ? run_zorvek(dir.path(), answer, "ulimit -v " + std::to_string(at) + ";")
            : run_zorvek_with_faults(dir.path(), answer,
                                     "memory:" + std::to_string(at) + "+:ENOMEM");
    // Below some limit the system cannot even load the program.
    if (c.limit == Limit::kAddressSpace && run.exit_status == 127) continue;
    if (run.exit_status == 0) {
      worked = true;
      EXPECT_EQ(without_cr(read_data_files().primes.value_or("")), without_cr(*complete.primes))
          << where;
      EXPECT_EQ(read_data_files().count, complete.count) << where;
      continue;
    }
    ++failed;
    ASSERT_EQ(run.exit_status, 1) << where << ": " << run.errors;
    if (c.limit == Limit::kAddressSpace) {
      // What a run needs it takes before the question: more room never fails.
      EXPECT_FALSE(worked) << where << ": failed, though it worked within less";
      EXPECT_EQ(run.output.find("Wie weit"), std::string::npos) << where;
    }
    if (run.errors == native(kBeforeStarting)) {
      EXPECT_TRUE(same_data_files(read_data_files(), given)) << where;
      continue;
    }
    EXPECT_EQ(run.errors, native(kDuringTheRun)) << where;
    expect_sound_files(given, c.capacity, where);
    // A run that wrote no prime has no new count to save.
    if (read_data_files().primes == given.primes) {
      EXPECT_EQ(read_data_files().count, given.count) << where;
    }
    const ProcessResult next = run_zorvek(dir.path(), answer);
    EXPECT_EQ(next.exit_status, 0) << where << ": " << next.errors;
    EXPECT_EQ(without_cr(read_data_files().primes.value_or("")), without_cr(*complete.primes))
        << where;
    EXPECT_EQ(read_data_files().count, complete.count) << where;
  }
  EXPECT_TRUE(worked) << "no limit was enough";
  EXPECT_GT(failed, 0) << "no limit was too little";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MemoryRunsOut,
    ::testing::Values(
        // The address space, from too little to start to enough.
        MemoryCase{"a first run", 0, 4000000, 300000, Limit::kAddressSpace, 6000, 20000, 250},
        MemoryCase{"an import", 1000000, 4000000, 10, Limit::kAddressSpace, 6000, 20000, 250},
        MemoryCase{"an extension", 1000000, 4000000, 1100000, Limit::kAddressSpace, 6000, 20000,
                   250},
        MemoryCase{"a small capacity", 4, 30000, 30000, Limit::kAddressSpace, 4400, 10000, 100},
        MemoryCase{"the largest capacity", 4, 4294967295u, 30000, Limit::kAddressSpace, 4400, 10000,
                   100},
        // Every allocation from the k-th on, for every k until a run needs fewer.
        MemoryCase{"a first run's allocations", 0, 4000000, 30, Limit::kAllocations, 1, 5000, 37},
        MemoryCase{"an extension's allocations", 12, 4000000, 30, Limit::kAllocations, 1, 5000,
                   37}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) {
      std::string name;
      for (const char* at = info.param.name; *at != '\0'; ++at) {
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
      }
      return name;
    });

}  // namespace
}  // namespace zorvek::testing
