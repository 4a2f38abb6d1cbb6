// The platform layer on the system it was built for: files past 4 GiB, the
// count file replaced in one step, the lock on a file, what is not a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

TEST(Platform, FilesPastFourGibibytesAreReadAppendedAndCut) {
  ScratchDirectory dir;
  write_file("big.dat", "2\n");
  // A sparse file: only its last line takes room on the disk.
  const std::uint64_t far = (std::uint64_t{5} << 30) + 3;
  ASSERT_TRUE(cut_file("big.dat", far).ok());
  File appending;
  bool missing = false;
  ASSERT_TRUE(open_data_file("big.dat", FileAccess::kAppend, appending, missing).ok());
  const std::string line = "4294967291" + std::string(kLineEnd);
  ASSERT_TRUE(append_to(appending, "big.dat", line.data(), line.size(), far).ok());
  ASSERT_TRUE(close_file(appending, "big.dat").ok());

  File reading;
  ASSERT_TRUE(open_data_file("big.dat", FileAccess::kRead, reading, missing).ok());
  std::uint64_t size = 0;
  ASSERT_TRUE(file_size(reading, "big.dat", size).ok());
  EXPECT_EQ(size, far + line.size());
  char buffer[32] = {};
  std::size_t got = 0;
  ASSERT_TRUE(read_at(reading, "big.dat", far, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(std::string(buffer, got), line);
  ASSERT_TRUE(read_at(reading, "big.dat", 0, buffer, 2, got).ok());
  EXPECT_EQ(std::string(buffer, got), "2\n");

  ASSERT_TRUE(cut_file("big.dat", far).ok());
  ASSERT_TRUE(file_size(reading, "big.dat", size).ok());
  EXPECT_EQ(size, far);
  ASSERT_TRUE(read_at(reading, "big.dat", far, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(got, 0u);
}

TEST(Platform, ReplacingAFileLeavesTheNewBytesAndNoTemporary) {
  ScratchDirectory dir;
  ASSERT_TRUE(replace_file("config.dat", "1\n2").ok());
  ASSERT_TRUE(replace_file("config.dat", "3\r\n4").ok());
  EXPECT_EQ(read_file("config.dat"), "3\r\n4");
  EXPECT_FALSE(file_exists("config.dat.tmp"));
  EXPECT_TRUE(check_replaceable("config.dat").ok());
  EXPECT_FALSE(file_exists("config.dat.tmp"));
}

TEST(Platform, AFileLockedForTheRunCannotBeLockedAgain) {
  ScratchDirectory dir;
  write_file("locked.dat", "2\n");
  ASSERT_TRUE(lock_file_for_run("locked.dat", "held").ok());
  // Another handle, as another process would have, is refused.
  Status again = lock_file_for_run("locked.dat", "held");
  EXPECT_EQ(again.error, "held");
  // The lock hinders neither reading nor appending.
  File appending;
  bool missing = false;
  ASSERT_TRUE(open_data_file("locked.dat", FileAccess::kAppend, appending, missing).ok());
  ASSERT_TRUE(append_to(appending, "locked.dat", "3\n", 2, 2).ok());
  ASSERT_TRUE(close_file(appending, "locked.dat").ok());
  EXPECT_EQ(read_file("locked.dat"), "2\n3\n");
}

TEST(Platform, OnlyRegularFilesOpen) {
  ScratchDirectory dir;
  File file;
  bool missing = false;
  ASSERT_TRUE(open_data_file("none.dat", FileAccess::kRead, file, missing).ok());
  EXPECT_TRUE(missing);
  EXPECT_FALSE(file.is_open());
  ASSERT_TRUE(std::filesystem::create_directory("folder.dat"));
  Status status = open_data_file("folder.dat", FileAccess::kRead, file, missing);
  EXPECT_NE(status.error.find("folder.dat ist ein Verzeichnis"), std::string::npos) << status.error;
  status = open_data_file("folder.dat", FileAccess::kAppend, file, missing);
  EXPECT_NE(status.error.find("folder.dat ist ein Verzeichnis"), std::string::npos) << status.error;
}

}  // namespace
}  // namespace zorvek::testing
