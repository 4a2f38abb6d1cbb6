// Runs in a limited address space: the capacity costs nothing, a large list
// needs a few megabytes, and running out of memory anywhere ends soundly.
#include <gtest/gtest.h>

#include <algorithm>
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

// Whenever memory runs out, the run ends with a message, never aborts, and
// leaves files the next run goes on from.
TEST(MemoryLimits, RunningOutOfMemoryAnywhereEndsSoundly) {
  if (const char* why = address_space_cannot_be_limited()) GTEST_SKIP() << why;
  // Address space limits from too little to start up to enough, with a small
  // and the largest capacity (which costs nothing); in between, memory runs out.
  struct Sweep {
    const char* count;
    std::uint32_t from_kib;
    std::uint32_t to_kib;
  };
  const std::string enough = primes_text(30000);
  int failed = 0;
  for (Sweep sweep : {Sweep{.count = "4\n30000", .from_kib = 4400, .to_kib = 6000},
                      Sweep{.count = "4\n4294967295", .from_kib = 4400, .to_kib = 6000}}) {
    for (std::uint32_t kib = sweep.from_kib; kib <= sweep.to_kib; kib += 50) {
      ScratchDirectory dir;
      write_data_files({.primes = primes_text(4), .count = sweep.count});
      ProcessResult run =
          run_zorvek(dir.path(), "30000\n", "ulimit -v " + std::to_string(kib) + ";");
      const std::string where = std::to_string(kib) + " KiB";
      // Below some limit the system cannot even load the program (exit 127).
      if (run.exit_status == 127) continue;
      if (run.exit_status != 0) {
        ++failed;
        EXPECT_EQ(run.exit_status, 1) << where << ": " << run.errors;
        EXPECT_NE(run.errors.find("Fehler: nicht genug Speicher"), std::string::npos)
            << where << ": " << run.errors;
      }
      // Whatever happened, the file holds true primes and the count file names some of them.
      std::string primes = read_file("primzahlen.dat");
      std::size_t lines = std::count(primes.begin(), primes.end(), '\n');
      EXPECT_TRUE(same_lines(primes, primes_text(lines))) << where;
      std::string count = read_file("config.dat");
      EXPECT_LE(std::stoul(count), lines) << where;
      ProcessResult next = run_zorvek(dir.path(), "30000\n");
      EXPECT_EQ(next.exit_status, 0) << where << ": " << next.errors;
      EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), enough)) << where;
    }
  }
  EXPECT_GT(failed, 0);  // the sweep reached the limits where memory runs out
}

}  // namespace
}  // namespace zorvek::testing
