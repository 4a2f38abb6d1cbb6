// One run at a time per list, however its directory is reached, and the
// user's links and own files beside the data files kept as they are.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/test_process.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

// Starts a run in directory that waits at its question, its output in
// directory/first.out, and returns once it does.
ZorvekRun start_waiting_run(const std::string& directory) {
  const std::string out = directory + "/first.out";
  ZorvekRun run = start_zorvek(directory, "", out, directory + "/first.err");
  for (int i = 0; i < 1000 && read_file(out).find("(Stand: ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return run;
}

TEST(LinksAndSharing, SecondRunAtOnceIsTurnedAway) {
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
  ZorvekRun first = start_waiting_run(dir.path());
  ProcessResult second = run_zorvek(dir.path(), "10\n");
  EXPECT_EQ(second.exit_status, 1);
  // The directory's lock, not the primes file's: it also guards the making of the files.
  EXPECT_EQ(second.errors,
            native("Fehler: ein anderer Lauf benutzt gerade primzahlen.dat und config.dat in "
                   "diesem Verzeichnis; bitte warten, bis er beendet ist.\n"));
  EXPECT_TRUE(same_data_files(read_data_files(),
                              {.primes = primes_text(4), .count = native("4\n4000000")}));

  send_input(first, "6\n");
  EXPECT_EQ(wait_for_zorvek(first, 120), 0);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));
  ProcessResult third = run_zorvek(dir.path(), "7\n");
  EXPECT_EQ(third.exit_status, 0);
}

// Two directories that reach one primes file through a (hard) link: while a
// run works on it from one, a run from the other is turned away.
TEST(LinksAndSharing, APrimesFileSharedThroughALinkHasOneRunAtATime) {
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("first"));
  ASSERT_TRUE(std::filesystem::create_directory("second"));
  write_data_files(stored_list(4), "first");
  std::filesystem::create_hard_link("first/primzahlen.dat", "second/primzahlen.dat");
  write_data_files({.primes = std::nullopt, .count = "4\n4000000"}, "second");
  ZorvekRun first = start_waiting_run(dir.path() + "/first");
  ProcessResult second = run_zorvek(dir.path() + "/second", "10\n");
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_NE(second.errors.find("ein anderer Lauf benutzt gerade dieselbe primzahlen.dat"),
            std::string::npos)
      << second.errors;
  EXPECT_EQ(read_file("second/config.dat"), "4\n4000000");

  send_input(first, "6\n");
  EXPECT_EQ(wait_for_zorvek(first, 120), 0);
  EXPECT_EQ(read_file("first/primzahlen.dat"), primes_text(6));
  ProcessResult again = run_zorvek(dir.path() + "/second", "8\n");
  EXPECT_EQ(again.exit_status, 0) << again.errors;
  EXPECT_EQ(read_file("first/primzahlen.dat"), primes_text(8));
}

// The files are reached through links as the user set them up: read,
// appended to and replaced where they really are, the links kept.
TEST(LinksAndSharing, LinksAreFollowedAndKept) {
#if defined(_WIN32)
  GTEST_SKIP() << "symbolic links are made on POSIX systems here";
#else
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("run"));
  ASSERT_TRUE(std::filesystem::create_directory("elsewhere"));
  // A first run into a primes file the user linked, empty so far.
  write_file("elsewhere/list.dat", "");
  std::filesystem::create_symlink("../elsewhere/list.dat", "run/primzahlen.dat");
  ProcessResult first = run_zorvek(dir.path() + "/run", "10\n");
  EXPECT_EQ(first.exit_status, 0) << first.errors;
  EXPECT_TRUE(std::filesystem::is_symlink("run/primzahlen.dat"));
  EXPECT_EQ(read_file("elsewhere/list.dat"), primes_text(10));

  // A count file that is a link to another directory's: replaced there.
  write_file("elsewhere/count.dat", "10\n5000000");
  std::filesystem::remove("run/config.dat");
  std::filesystem::create_symlink("../elsewhere/count.dat", "run/config.dat");
  ProcessResult second = run_zorvek(dir.path() + "/run", "12\n");
  EXPECT_EQ(second.exit_status, 0) << second.errors;
  EXPECT_EQ(second.output.find("Hinweis"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_symlink("run/config.dat"));
  EXPECT_EQ(read_file("elsewhere/count.dat"), native("12\n5000000"));
  EXPECT_EQ(read_file("elsewhere/list.dat"), primes_text(12));
  // Nothing but the two links was left in the run's directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("run"),
                          std::filesystem::directory_iterator()),
            2);
#endif
}

// Files of the user's that only share a name's start with the data files
// (the name an older version used for its scratch file) are never touched.
TEST(LinksAndSharing, AUsersOwnFilesBesideTheDataFilesAreLeftAlone) {
  struct Beside {
    const char* name;
    const char* content;  // nullptr: a directory; otherwise a file with this content
  };
  for (Beside c : {Beside{.name = "a file", .content = "mine"},
                   Beside{.name = "a directory", .content = nullptr}}) {
    ScratchDirectory dir;
    write_data_files(stored_list(4));
    if (c.content == nullptr) {
      ASSERT_TRUE(std::filesystem::create_directory("config.dat.tmp"));
    } else {
      write_file("config.dat.tmp", c.content);
    }
    ProcessResult run = run_zorvek(dir.path(), "6\n");
    EXPECT_EQ(run.exit_status, 0) << c.name << ": " << run.errors;
    EXPECT_EQ(read_file("config.dat"), native("6\n4000000")) << c.name;
    if (c.content == nullptr) {
      EXPECT_TRUE(std::filesystem::is_directory("config.dat.tmp")) << c.name;
    } else {
      EXPECT_EQ(read_file("config.dat.tmp"), c.content) << c.name;
    }
  }
}

}  // namespace
}  // namespace zorvek::testing
