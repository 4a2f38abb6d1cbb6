// Runs ended midway, by a file size limit, a kill or a full disk: the files
// stay in step and the next run goes on from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/test_process.h"
#include "tests/test_support.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace zorvek::testing {
namespace {

TEST(InterruptedRuns, FileSizeLimitMidRunKeepsFileAndCountInStep) {
#if defined(_WIN32)
  GTEST_SKIP() << "a file size limit (ulimit -f) exists on POSIX systems only";
#endif
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
  // 64 KiB: the limit is reached after some thousand primes.
  ProcessResult run = run_zorvek(dir.path(), "100000\n", "ulimit -f 64;");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.errors.find("primzahlen.dat"), std::string::npos) << run.errors;
  std::string primes = read_file("primzahlen.dat");
  std::size_t lines = std::count(primes.begin(), primes.end(), '\n');
  EXPECT_GT(lines, 4u);
  EXPECT_TRUE(same_lines(primes, primes_text(lines)));
  EXPECT_EQ(read_file("config.dat"), native(std::to_string(lines) + "\n4000000"));

  ProcessResult next = run_zorvek(dir.path(), std::to_string(lines + 10) + "\n");
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), primes_text(lines + 10)));
}

TEST(InterruptedRuns, KilledRunIsContinuedWithoutLossOrDuplicate) {
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
  write_file("../killed.in", "200000000\n");
  ZorvekRun run = start_zorvek(dir.path(), "../killed.in", "../killed.out", "../killed.err");
  // Killed, as a crash would end it, once it has written some 300 KB of primes.
  for (int i = 0; i < 3000 && !zorvek_ended(run); ++i) {
    if (std::filesystem::file_size("primzahlen.dat") >= 300000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill_zorvek(run);
  EXPECT_EQ(read_file("config.dat"), native("4\n4000000"));
  std::string killed = read_file("primzahlen.dat");
  std::size_t written = std::count(killed.begin(), killed.end(), '\n');
  ASSERT_GT(written, 4u);

  std::size_t target = written + 1000;
  ProcessResult next = run_zorvek(dir.path(), std::to_string(target) + "\n");
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_NE(next.output.find("(Stand: " + std::to_string(written) + ")"), std::string::npos);
  EXPECT_TRUE(same_data_files(
      read_data_files(),
      {.primes = primes_text(target), .count = native(std::to_string(target) + "\n4000000")}));
}

// Output that cannot be written is a failure, though the files are sound.
TEST(InterruptedRuns, AFullDiskBehindStandardOutputEndsWithStatusOne) {
#if defined(_WIN32)
  GTEST_SKIP() << "/dev/full is a POSIX device; the failed console write is planted on Windows";
#else
  ScratchDirectory dir;
  write_data_files(stored_list(4));
  write_file("answer", "10\n");
  const std::string command =
      "cd '" + dir.path() + "' && " + zorvek_command() + " <answer >/dev/full 2>errors";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(read_file("errors"),
            "Fehler beim Schreiben auf die Standardausgabe: kein Platz mehr auf dem Datentraeger; "
            "primzahlen.dat und config.dat sind auf dem Stand dieses Laufs.\n");
  EXPECT_TRUE(same_data_files(read_data_files(),
                              {.primes = primes_text(10), .count = native("10\n4000000")}));
#endif
}

}  // namespace
}  // namespace zorvek::testing
