// The platform layer on the system it was built for: files past 4 GiB, the
// count file replaced in one step, the locks, what is not a file, and the
// one helper for threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/offset_write.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "store/file_replacement.h"
#include "tests/test_support.h"
#include "threads/chunks_ahead.h"
#include "threads/worker.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace zorvek {

inline const char* way_name(OffsetWrite way) {
  return way == OffsetWrite::kSystemCall ? "SystemCall" : "Library";
}
// Named in a test's report, not shown as bytes.
inline void PrintTo(OffsetWrite way, std::ostream* out) { *out << way_name(way); }

}  // namespace zorvek

namespace zorvek::testing {
namespace {

TEST(Platform, FilesPastFourGibibytesAreReadAppendedAndCut) {
  ScratchDirectory dir;
  write_file("big.dat", "2\n");
  File file;
  ASSERT_TRUE(open_file("big.dat", OpenMode::kUpdate, file).ok());
  // A sparse file: only its last line takes room on the disk.
  const std::uint64_t far = (std::uint64_t{5} << 30) + 3;
  ASSERT_TRUE(cut(file, far).ok());
  const std::string line = "4294967291" + std::string(kLineEnd);
  ASSERT_TRUE(append(file, line, far).ok());

  std::uint64_t size = 0;
  ASSERT_TRUE(file_size(file, size).ok());
  EXPECT_EQ(size, far + line.size());
  char buffer[32] = {};
  std::size_t got = 0;
  ASSERT_TRUE(read_at(file, far, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(std::string(buffer, got), line);
  ASSERT_TRUE(read_at(file, 0, buffer, 2, got).ok());
  EXPECT_EQ(std::string(buffer, got), "2\n");

  ASSERT_TRUE(cut(file, far).ok());
  ASSERT_TRUE(file_size(file, size).ok());
  EXPECT_EQ(size, far);
  ASSERT_TRUE(read_at(file, far, buffer, sizeof buffer, got).ok());
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(close_file(file).ok());
}

#ifndef _WIN32
// Each way of writing at an offset, forced: on a 64-bit system both, on a
// 32-bit one only the C library's, the system call having no room there for
// a 64-bit offset in one register.
class OffsetWriteTest : public ::testing::TestWithParam<OffsetWrite> {
 protected:
  void TearDown() override { use_offset_write(chosen_); }
  const OffsetWrite chosen_ = active_offset_write();
};

// Appends on both sides of 2 and 4 GiB, each a byte short of the mark or
// just past it, in a file emptied and made sparse up to there, land where
// they are meant to.
void expect_appends_to_land_on_both_sides_of_two_and_four_gibibytes() {
  ScratchDirectory dir;
  write_file("big.dat", "");
  File file;
  ASSERT_TRUE(open_file("big.dat", OpenMode::kUpdate, file).ok());
  const std::string line = "4294967291" + std::string(kLineEnd);
  for (const std::uint64_t end : {(std::uint64_t{1} << 31) - 1, (std::uint64_t{1} << 31) + 1,
                                  (std::uint64_t{1} << 32) - 1, (std::uint64_t{1} << 32) + 1}) {
    ASSERT_TRUE(cut(file, 0).ok());
    ASSERT_TRUE(cut(file, end).ok()) << end;
    ASSERT_TRUE(append(file, line, end).ok()) << end;
    std::uint64_t size = 0;
    ASSERT_TRUE(file_size(file, size).ok());
    EXPECT_EQ(size, end + line.size()) << end;
    char buffer[32] = {};
    std::size_t got = 0;
    ASSERT_TRUE(read_at(file, end - 1, buffer, sizeof buffer, got).ok()) << end;
    EXPECT_EQ(std::string(buffer, got), std::string(1, '\0') + line) << end;
  }
  ASSERT_TRUE(close_file(file).ok());
}

TEST_P(OffsetWriteTest, AppendsLandOnBothSidesOfTwoAndFourGibibytes) {
  if (!offset_write_supported(GetParam())) {
    GTEST_SKIP() << "pwrite64 takes its 64-bit offset in two registers here";
  }
  use_offset_write(GetParam());
  expect_appends_to_land_on_both_sides_of_two_and_four_gibibytes();
}

// The way the program takes by itself, on each architecture: a choice that
// put a 64-bit offset where the system call has room for 32 bits would
// write past 4 GiB somewhere else.
TEST(OffsetWrite, TheWayTakenAppendsOnBothSidesOfTwoAndFourGibibytes) {
  EXPECT_TRUE(offset_write_supported(active_offset_write()));
  expect_appends_to_land_on_both_sides_of_two_and_four_gibibytes();
}

INSTANTIATE_TEST_SUITE_P(EachWay, OffsetWriteTest,
                         ::testing::Values(OffsetWrite::kSystemCall, OffsetWrite::kLibrary),
                         [](const auto& info) { return way_name(info.param); });
#endif

TEST(Platform, ReplacingAFileLeavesTheNewBytesAndNoScratchFile) {
  ScratchDirectory dir;
  File here;
  ASSERT_TRUE(open_directory(nullptr, ".", here).ok());
  ASSERT_TRUE(replace_file(here, "config.dat", "1\n2").ok());
  ASSERT_TRUE(check_replaceable(here, "config.dat", 22).ok());
  ASSERT_TRUE(replace_file(here, "config.dat", "3\r\n4").ok());
  EXPECT_EQ(read_file("config.dat"), "3\r\n4");
  // A file of the user's with the name an older version used is not touched.
  write_file("config.dat.tmp", "mine");
  ASSERT_TRUE(check_replaceable(here, "config.dat", 22).ok());
  ASSERT_TRUE(replace_file(here, "config.dat", "5\n6").ok());
  EXPECT_EQ(read_file("config.dat.tmp"), "mine");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            2);
}

// A scratch name that an earlier process with this process's number left
// is not this process's to take or remove: the next attempt's name serves.
TEST(Platform, AScratchNameAnEarlierProcessLeftIsPassedOver) {
  ScratchDirectory dir;
  File here;
  ASSERT_TRUE(open_directory(nullptr, ".", here).ok());
  const std::string taken = scratch_name("config.dat", this_process(), 0);
  write_file(taken, "someone's");
  ASSERT_TRUE(check_replaceable(here, "config.dat", 22).ok());
  ASSERT_TRUE(replace_file(here, "config.dat", "1\n2").ok());
  EXPECT_EQ(read_file("config.dat"), "1\n2");
  EXPECT_EQ(read_file(taken), "someone's");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            2);
}

TEST(Platform, LockedFilesAndDirectoriesCannotBeLockedAgain) {
  ScratchDirectory dir;
  write_file("locked.dat", "2\n");
  File first;
  ASSERT_TRUE(open_file("locked.dat", OpenMode::kUpdate, first).ok());
  ASSERT_TRUE(lock_for_run(first).ok());
  // Another handle, as another process would have, is refused.
  File second;
  ASSERT_TRUE(open_file("locked.dat", OpenMode::kUpdate, second).ok());
  EXPECT_EQ(lock_for_run(second).reason(), Reason::kLocked);
  // The lock hinders neither reading nor appending.
  ASSERT_TRUE(append(second, "3\n", 2).ok());
  EXPECT_EQ(read_file("locked.dat"), "2\n3\n");

  // The directory, tried again from another thread, as a mutex on Windows
  // may be taken again by the thread that holds it.
  File here;
  ASSERT_TRUE(open_directory(nullptr, ".", here).ok());
  File lock;
  ASSERT_TRUE(lock_directory(here, lock).ok());
  auto lock_elsewhere = [&here] {
    File again;
    Status status;
    std::thread([&] { status = lock_directory(here, again); }).join();
    return status;
  };
  EXPECT_EQ(lock_elsewhere().reason(), Reason::kLocked);
  // Given up with its holder.
  ASSERT_TRUE(close_file(lock).ok());
  EXPECT_TRUE(lock_elsewhere().ok());
}

// A scratch file's name is read from outside (any user's file may bear it):
// every number of up to ten digits is read whole, on every word size.
TEST(Platform, ScratchNamesAreReadAtAFixedWidth) {
  struct Case {
    const char* name;
    bool is_scratch;
    std::uint64_t process;
  };
  for (const Case& c : {
           Case{"config.dat.zorvek-2.tmp", true, 2},
           Case{"config.dat.zorvek-4294967295.tmp", true, 4294967295u},
           Case{"config.dat.zorvek-4294967296-3.tmp", true, 4294967296u},
           Case{"config.dat.zorvek-9999999999.tmp", true, 9999999999u},
           Case{"config.dat.zorvek-99999999999.tmp", false, 0},
           Case{"config.dat.zorvek-12x.tmp", false, 0},
           Case{"config.dat.zorvek--1.tmp", false, 0},
           Case{"config.dat.zorvek-.tmp", false, 0},
           Case{"config.dat.zorvek-7-.tmp", false, 0},
           Case{"primzahlen.dat.zorvek-7.tmp", false, 0},
       }) {
    std::uint64_t process = 0;
    EXPECT_EQ(is_scratch_name("config.dat", c.name, process), c.is_scratch) << c.name;
    if (c.is_scratch) {
      EXPECT_EQ(process, c.process) << c.name;
    }
  }
  EXPECT_EQ(scratch_name("config.dat", 9999999999u, 2), "config.dat.zorvek-9999999999-2.tmp");
}

#if !defined(_WIN32)
// The flags that keep a name where it is, read as the kernel writes them (an
// int, whatever the request's type says): on a 64-bit big-endian system a
// wider read takes the wrong half and finds none.
TEST(Platform, FlagsThatFixANameAreFoundOnEveryArchitecture) {
  if (!superuser()) GTEST_SKIP() << "file flags need the superuser";
  ScratchDirectory dir;
  ASSERT_TRUE(std::filesystem::create_directory("list"));
  write_file("list/config.dat", "4\n4000000");
  struct Case {
    const char* flag;
    const char* on;  // the file or directory the flag is set on
  };
  for (const Case& c :
       {Case{"+a", "list/config.dat"}, Case{"+i", "list/config.dat"}, Case{"+a", "list"}}) {
    if (std::system(("chattr " + std::string(c.flag) + " " + c.on + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "this file system keeps no file flags";
    }
    File list;
    ASSERT_TRUE(open_directory(nullptr, "list", list).ok());
    const Status status = check_replaceable(list, "config.dat", 22);
    static_cast<void>(std::system(("chattr -ai " + std::string(c.on)).c_str()));
    EXPECT_EQ(status.reason(), Reason::kAccessDenied) << c.flag << " on " << c.on;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("list"),
                            std::filesystem::directory_iterator()),
              1)
        << "a scratch file was left, " << c.flag << " on " << c.on;
  }
}

// Links are followed one by one, each from the directory that holds it, to
// the directory where the file's name lives, however the links are written.
TEST(Platform, LinksAreFollowedFromTheDirectoryThatHoldsThem) {
  ScratchDirectory dir;
  for (const char* made : {"a", "a/b", "c"}) ASSERT_TRUE(std::filesystem::create_directory(made));
  write_file("a/b/count.dat", "4\n4000000");
  std::filesystem::create_symlink("b/count.dat", "a/next");                // relative to a
  std::filesystem::create_symlink("../a/next", "c/first");                 // relative to c
  std::filesystem::create_symlink(dir.path() + "/c/first", "config.dat");  // absolute
  std::filesystem::create_symlink("loop", "loop");
  File here;
  ASSERT_TRUE(open_directory(nullptr, ".", here).ok());
  File where;
  std::string name;
  ASSERT_TRUE(follow_links(here, "config.dat", where, name).ok());
  EXPECT_EQ(name, "count.dat");
  EXPECT_EQ(directory_name(where), dir.path() + "/a/b");
  File file;
  ASSERT_TRUE(open_file(where, name, OpenMode::kRead, file).ok());
  bool same = false;
  ASSERT_TRUE(names_file(here, "config.dat", file, same).ok());
  EXPECT_TRUE(same);
  EXPECT_EQ(names_file(here, "loop", file, same).reason(), Reason::kLinkLoop);
  EXPECT_EQ(follow_links(here, "loop", where, name).reason(), Reason::kLinkLoop);
  // A name that is no link, or names nothing, is where it is.
  ASSERT_TRUE(follow_links(here, "none.dat", where, name).ok());
  EXPECT_EQ(name, "none.dat");
  EXPECT_EQ(directory_name(where), dir.path());
  ASSERT_TRUE(names_file(here, "none.dat", file, same).ok());
  EXPECT_FALSE(same);
}

// A run's lock is told from another program's: a backup tool that holds a
// shared lock on the list, one that holds it alone, or a program that locks
// all of it by record. (Each lock conflicts with the run's, though held by
// this very process: flock's and open file description locks belong to
// the open file, and record locks conflict with those.)
TEST(Platform, AnotherProgramsLockIsToldFromARunsLock) {
  ScratchDirectory dir;
  write_file("locked.dat", "2\n");
  struct Case {
    const char* name;
    bool (*hold)(int fd);
  };
  for (const Case& c : {
           Case{"a shared lock", [](int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) == 0; }},
           Case{"an exclusive lock", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }},
           Case{"a record lock of all of it",
                [](int fd) {
                  struct flock all {};
                  all.l_type = F_WRLCK;
                  all.l_whence = SEEK_SET;
                  return ::fcntl(fd, F_SETLK, &all) == 0;
                }},
       }) {
    const int holder = ::open("locked.dat", O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_TRUE(c.hold(holder)) << c.name;
    File file;
    ASSERT_TRUE(open_file("locked.dat", OpenMode::kUpdate, file).ok());
    EXPECT_EQ(lock_for_run(file).reason(), Reason::kInUse) << c.name;
    ::close(holder);
  }
  // Nothing holds it now: a run takes it (a run's lock is told as one above).
  File file;
  ASSERT_TRUE(open_file("locked.dat", OpenMode::kUpdate, file).ok());
  EXPECT_TRUE(lock_for_run(file).ok());
}
#endif

TEST(Platform, OnlyRegularFilesOpen) {
  ScratchDirectory dir;
  File file;
  EXPECT_EQ(open_file("none.dat", OpenMode::kRead, file).code(), Code::kNotFound);
  EXPECT_EQ(open_file("none.dat", OpenMode::kUpdate, file).code(), Code::kNotFound);
  EXPECT_FALSE(file_exists("none.dat"));
  EXPECT_FALSE(file.is_open());
  ASSERT_TRUE(std::filesystem::create_directory("folder.dat"));
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate}) {
    Status status = open_file("folder.dat", mode, file);
    EXPECT_EQ(status.reason(), Reason::kIsDirectory);
    EXPECT_EQ(status.path(), "folder.dat");
    EXPECT_EQ(status.operation(), Operation::kOpen);  // what happened, as data for the text
  }
  write_file("taken.dat", "");
  EXPECT_FALSE(open_file("taken.dat", OpenMode::kCreate, file).ok());
}

TEST(Utf8, WholeLengthKeepsBackOnlyACutCharacter) {
  struct Case {
    std::string_view text;
    std::size_t whole;
  };
  for (Case c : {Case{"", 0}, Case{"abc", 3}, Case{"a\xC3\x9C", 3}, Case{"a\xC3", 1},
                 Case{"a\xE2\x95\x94", 4}, Case{"a\xE2\x95", 1}, Case{"a\xE2", 1},
                 Case{"a\xF0\x9F\x98\x80", 5}, Case{"a\xF0\x9F\x98", 1}, Case{"a\xF0", 1},
                 // Continuation bytes without a start, and bytes that start nothing: whole.
                 Case{"a\x80\x80\x80\x80", 5}, Case{"a\xFF", 2}}) {
    EXPECT_EQ(whole_utf8_length(c.text), c.whole) << ::testing::PrintToString(std::string(c.text));
  }
}

TEST(Worker, NotesAnEscapingExceptionJoinsOnEveryPathAndStartsAgainOnItsStack) {
  Worker worker;
  ASSERT_TRUE(worker.start([] { throw std::bad_alloc(); }));
  worker.join();
  EXPECT_TRUE(worker.failed());
  // The same stack, again and again; each start clears what the last noted.
  int runs = 0;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(worker.start([&runs] { ++runs; }));
    worker.join();
    EXPECT_FALSE(worker.failed());
  }
  EXPECT_EQ(runs, 100);
  std::atomic<bool> ended{false};
  {
    Worker waiting;
    ASSERT_TRUE(waiting.start([&ended] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ended = true;
    }));
  }
  EXPECT_TRUE(ended);
  // A stop ends a work that waits for one, and no work starts after it.
  Worker stopped;
  ASSERT_TRUE(stopped.start([&stopped] {
    MutexLock lock(stopped.mutex());
    while (!stopped.stop_requested()) stopped.wait();
  }));
  stopped.stop();
  EXPECT_FALSE(stopped.started());
  EXPECT_FALSE(stopped.start([] {}));
}

// Counts from 0 in chunks of 100 up to 10000; with fail_on_thread set, the
// first chunk made on another thread than the test's runs out of memory.
struct Counting {
  std::uint32_t next = 0;
  bool fail_on_thread = false;
  std::thread::id test_thread = std::this_thread::get_id();
  bool failed_once = false;

  bool make(Chunk& chunk) {
    if (fail_on_thread && !failed_once && std::this_thread::get_id() != test_thread) {
      failed_once = true;
      throw std::bad_alloc();
    }
    chunk.clear();  // it comes with what it held
    for (int i = 0; i < 100; ++i) chunk.push_back(next++);
    return next < 10000;
  }
};

TEST(ChunksAhead, HandsOutEveryChunkInOrderOnAThreadOrNotSteadilyOrInBursts) {
  for (bool in_parallel : {true, false}) {
    for (ChunksAhead::Pace pace : {ChunksAhead::Pace::kSteady, ChunksAhead::Pace::kBursts}) {
      // A thread that runs out of memory leaves the making to the taker.
      for (bool fail_on_thread : {false, true}) {
        Counting counting{.fail_on_thread = fail_on_thread};
        ChunksAhead chunks([&](Chunk& chunk) { return counting.make(chunk); }, 3, 100, pace,
                           in_parallel);
        chunks.start();
        Chunk chunk;
        std::uint32_t expected = 0;
        for (bool more = true; more;) {
          chunks.take(chunk, more);
          for (std::uint32_t value : chunk) ASSERT_EQ(value, expected++);
        }
        EXPECT_EQ(expected, 10000u);
        EXPECT_EQ(counting.failed_once, in_parallel && fail_on_thread);
      }
    }
  }
}

TEST(ChunksAhead, RunningOutOfMemoryOnTheTakersThreadReachesTheTaker) {
  int made = 0;
  ChunksAhead chunks(
      [&](Chunk& chunk) {
        if (++made == 3) throw std::bad_alloc();
        chunk.assign(10, 7);
        return true;
      },
      2, 10, ChunksAhead::Pace::kSteady, /*in_parallel=*/false);
  chunks.start();
  Chunk chunk;
  bool more = false;
  chunks.take(chunk, more);
  chunks.take(chunk, more);
  EXPECT_THROW(chunks.take(chunk, more), std::bad_alloc);
}

// Stopped early, steady or in bursts: the maker, waiting or at work, ends,
// and nothing is made after the stop.
TEST(ChunksAhead, AStopEndsTheMakerWhereverItIs) {
  for (ChunksAhead::Pace pace : {ChunksAhead::Pace::kSteady, ChunksAhead::Pace::kBursts}) {
    std::atomic<int> made{0};
    ChunksAhead chunks(
        [&](Chunk& chunk) {
          chunk.assign(10, static_cast<std::uint32_t>(made++));
          return true;  // endless
        },
        4, 10, pace, /*in_parallel=*/true);
    chunks.start();
    Chunk chunk;
    bool more = false;
    chunks.take(chunk, more);
    EXPECT_TRUE(more);
    EXPECT_EQ(chunk.front(), 0u);
    chunks.stop();
    const int after_stop = made;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(made, after_stop);
    EXPECT_LE(after_stop, 4 + 2);  // depth waiting, one taken, one being made
  }
}

}  // namespace
}  // namespace zorvek::testing
