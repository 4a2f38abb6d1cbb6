// Every failure the system can hand the program, planted at the seam to the
// operating system in the program the tests start as zorvek_faults: each
// kind of call fails in each way, and the process dies after each call that
// changes a file. Whatever happens, the files stay sound and the next run
// goes on from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

// A directory whose first run has something to repair: two primes after the
// counted ones to adopt and the start of a line cut short.
struct StartingFiles {
  const char* name;
  std::string primes;
  std::string count;  // empty: no count file
  std::uint32_t answer;
};

std::vector<StartingFiles> starting_files() {
  return {
      // No count file: the first run writes 2, 3, 5, 7 into the blank file.
      {"a blank list, the first run", "", "", 30},
      {"a surplus and a torn line", primes_text(12) + "4", native("10\n4000000"), 30},
      {"a last line without its line end", "2\n3\n5\n7", native("4\n4000000"), 30},
  };
}

// The files after a run that failed or died, beside its starting files.
void expect_sound(const StartingFiles& setup, const std::string& where) {
  const std::optional<std::string> count =
      setup.count.empty() ? std::nullopt : std::optional(setup.count);
  expect_sound_files({.primes = setup.primes, .count = count}, 4000000, where);
}

// The next run, with nothing planted, goes on from whatever was left, and
// leaves nothing but the two files (a scratch file a crash left is removed).
void expect_the_next_run_to_finish(const std::string& directory, const StartingFiles& setup,
                                   const std::string& where) {
  ProcessResult next = run_zorvek(directory, std::to_string(setup.answer) + "\n");
  EXPECT_EQ(next.exit_status, 0) << where << ": " << next.errors;
  EXPECT_EQ(without_cr(read_file("primzahlen.dat")), without_cr(primes_text(setup.answer)))
      << where;
  EXPECT_EQ(read_file("config.dat"), native(std::to_string(setup.answer) + "\n4000000")) << where;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "primzahlen.dat" || name == "config.dat") << where << ": " << name;
  }
}

// Runs the program with the fault plan in a fresh directory in which the
// starting files are written.
ProcessResult run_planted(const StartingFiles& setup, const ScratchDirectory& dir,
                          const std::string& plan) {
  write_file("primzahlen.dat", setup.primes);
  if (!setup.count.empty()) write_file("config.dat", setup.count);
  return run_zorvek_with_faults(dir.path(), std::to_string(setup.answer) + "\n", plan);
}

// No text of the system's own (English) reaches the user.
void expect_no_english(const std::string& errors, const std::string& where) {
  for (int number = 1; number < 134; ++number) {
    const std::string english = std::strerror(number);
    if (english.starts_with("Unknown error")) continue;
    EXPECT_EQ(errors.find(english), std::string::npos) << where << ": " << errors;
  }
}

// Takes the plan's notes of faults handed out ("zorvek-fault <call>:<k>")
// out of errors; true when there was one: the run made the planted call.
bool take_fault_notes(std::string& errors) {
  std::istringstream lines(errors);
  std::string line;
  std::string rest;
  bool handed_out = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("zorvek-fault ")) {
      handed_out = true;
    } else {
      rest += line + "\n";
    }
  }
  errors = rest;
  return handed_out;
}

struct Planted {
  const char* fault;   // as in the plan
  const char* reason;  // the German reason the user is told; nullptr: retried, the run completes
};

// A kind of call and how many calls of it a run makes, at least.
struct Kind {
  const char* call;
  int calls;
};
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.call; }

// One test per kind of call, so that the kinds can run side by side.
class EachCall : public ::testing::TestWithParam<Kind> {};

TEST_P(EachCall, FailingInEachWayEndsCompleteOrSoundWithAGermanMessage) {
  const Planted planted[] = {
      {"EINTR", nullptr},
      {"short1", nullptr},
      {"short3", nullptr},
      {"ENOSPC", "kein Platz mehr auf dem Datentraeger"},
      {"EIO", "Ein-/Ausgabefehler"},
      {"EDQUOT", "Speicherkontingent erschoepft"},
      {"EACCES", "Zugriff verweigert"},
      {"EXDEV", "liegt auf einem anderen Datentraeger"},
      {"#200", "Systemfehler 200"},
  };
  const Kind kind = GetParam();
  int failed[std::size(planted)] = {};
  for (const StartingFiles& setup : starting_files()) {
    // What a run with nothing planted shows: a retried fault shows the same.
    std::string shown;
    {
      ScratchDirectory dir;
      shown = without_durations(run_planted(setup, dir, "").output);
    }
    for (std::size_t f = 0; f < std::size(planted); ++f) {
      const Planted& fault = planted[f];
#if defined(_WIN32)
      // Windows has no interrupted calls to retry.
      if (std::string(fault.fault) == "EINTR") continue;
#endif
      const bool is_write =
          std::string(kind.call) == "append" || std::string(kind.call) == "console";
      if (std::string(fault.fault).starts_with("short") && !is_write) continue;
      for (int k = 1; k <= kind.calls; ++k) {
        const std::string plan =
            std::string(kind.call) + ":" + std::to_string(k) + ":" + fault.fault;
        const std::string where = std::string(setup.name) + ", " + plan;
        ScratchDirectory dir;
        ProcessResult run = run_planted(setup, dir, "tell," + plan);
        const bool handed_out = take_fault_notes(run.errors);
        if (fault.reason == nullptr || !handed_out) {
          // Retried, or a call this run does not make.
          EXPECT_EQ(run.exit_status, 0) << where << ": " << run.errors;
          EXPECT_EQ(without_durations(run.output), shown) << where;
          EXPECT_EQ(without_cr(read_file("primzahlen.dat")), without_cr(primes_text(setup.answer)))
              << where;
          EXPECT_EQ(read_file("config.dat"), native(std::to_string(setup.answer) + "\n4000000"))
              << where;
          continue;
        }
        ++failed[f];
        EXPECT_EQ(run.exit_status, 1) << where;
        EXPECT_NE(run.errors.find(fault.reason), std::string::npos) << where << ": " << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << where;
        expect_no_english(run.errors, where);
        // A repair is told only once it is made.
        if (run.output.find("Hinweis") != std::string::npos) {
          EXPECT_NE(read_file("primzahlen.dat"), setup.primes) << where;
        }
        expect_sound(setup, where);
        expect_the_next_run_to_finish(dir.path(), setup, where);
      }
    }
  }
  // Each fault that is not retried reached the user at least once.
  for (std::size_t f = 0; f < std::size(planted); ++f) {
    if (planted[f].reason != nullptr) {
      EXPECT_GT(failed[f], 0) << kind.call << ":" << planted[f].fault;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, EachCall,
                         ::testing::Values(Kind{"open", 4}, Kind{"read", 6}, Kind{"append", 24},
                                           Kind{"flush", 8}, Kind{"replace", 2},
                                           Kind{"truncate", 1}, Kind{"lock", 2}, Kind{"console", 8},
                                           Kind{"close", 12}),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param.call);
                         });

// A system that gives no thread, or not every time: the work made ahead on
// a thread is made on the main one instead, and the run is the same.
TEST(Faults, NoThreadToBeHadChangesNothingButTheSpeed) {
  const StartingFiles setup{"a long list to import and extend", primes_text(120000),
                            native("120000\n4000000"), 200000};
  std::string shown;
  {
    ScratchDirectory dir;
    shown = without_durations(run_planted(setup, dir, "").output);
  }
  for (const char* plan : {"thread:1+:#11", "thread:1:#11", "thread:2+:#11", "thread:3:#11"}) {
    ScratchDirectory dir;
    ProcessResult run = run_planted(setup, dir, plan);
    EXPECT_EQ(run.exit_status, 0) << plan << ": " << run.errors;
    EXPECT_EQ(without_durations(run.output), shown) << plan;
    EXPECT_TRUE(
        same_lines(without_cr(read_file("primzahlen.dat")), without_cr(primes_text(200000))))
        << plan;
    EXPECT_EQ(read_file("config.dat"), native("200000\n4000000")) << plan;
  }
}

// The process dies right after the k-th call that changes a file, for every
// k: as a crash leaves the files, and as a power cut leaves them (what was not
// flushed to disk is lost). The count file is never missing (once there),
// empty or half written, and the next run goes on exactly.
TEST(Faults, ACrashOrPowerCutAfterAnyChangeLeavesFilesTheNextRunFinishes) {
  for (const StartingFiles& setup : starting_files()) {
    for (const char* ending : {"crash", "powercut"}) {
      bool completed = false;
      int died = 0;
      for (int k = 1; !completed && k < 200; ++k) {
        const std::string plan = std::string(ending) + ":" + std::to_string(k);
        const std::string where = std::string(setup.name) + ", " + plan;
        ScratchDirectory dir;
        ProcessResult run = run_planted(setup, dir, plan);
        if (run.exit_status == 0) {
          completed = true;
          continue;
        }
        ++died;
        EXPECT_EQ(run.exit_status, 137) << where << ": " << run.errors;
        // Once there, the count file never goes; a first run makes it last.
        if (!setup.count.empty()) {
          ASSERT_TRUE(file_exists("config.dat")) << where;
        }
        expect_sound(setup, where);
        expect_the_next_run_to_finish(dir.path(), setup, where);
      }
      EXPECT_TRUE(completed) << setup.name << ", " << ending;
      // Each repair, each prime, and each step of replacing the count file.
      EXPECT_GT(died, 25) << setup.name << ", " << ending;
    }
  }
}

// The power cut of the plan itself, next to a crash at the same change: a
// cut takes what the run wrote to a file since it last flushed it, and no
// more; a crash takes nothing. Placed by the run's own report of its
// changes: just before and right at the list's flush, the last flush before
// the new count file is made.
TEST(Faults, APowerCutLosesWhatWasNotFlushedAndNoMore) {
  const StartingFiles setup = starting_files().back();
  long list_flush = 0;
  {
    ScratchDirectory dir;
    std::istringstream changes(run_planted(setup, dir, "report").errors);
    long last_flush = 0;
    std::string tag, what;
    for (long change = 0; changes >> tag >> change >> what;) {
      if (what == "flush") last_flush = change;
      if (what == "create") list_flush = last_flush;
    }
  }
  ASSERT_GT(list_flush, 1);
  const std::string whole = without_cr(primes_text(setup.answer));
  struct Case {
    std::string plan;
    std::string primes;  // without carriage returns
  };
  for (const Case& c : {Case{"powercut:" + std::to_string(list_flush - 1), setup.primes},
                        Case{"crash:" + std::to_string(list_flush - 1), whole},
                        Case{"powercut:" + std::to_string(list_flush), whole}}) {
    ScratchDirectory dir;
    ProcessResult run = run_planted(setup, dir, c.plan);
    EXPECT_EQ(run.exit_status, 137) << c.plan << ": " << run.errors;
    EXPECT_EQ(without_cr(read_file("primzahlen.dat")), c.primes) << c.plan;
    EXPECT_EQ(read_file("config.dat"), setup.count) << c.plan;
  }
}

// A file system that turns read-only in the middle of a run, as one does
// after an error of its disk: every write and flush fails from then on. The
// user is told once, though the count file's save fails the same way.
TEST(Faults, AFileSystemFailingMidRunIsToldOnce) {
  const StartingFiles setup = starting_files().back();
  ScratchDirectory dir;
  // The check before the work makes the first write and its flushes (its
  // scratch file, then on POSIX systems the directory it was removed from);
  // the list's writes follow.
#if defined(_WIN32)
  ProcessResult run = run_planted(setup, dir, "append:8+:EIO,flush:2+:EIO");
#else
  ProcessResult run = run_planted(setup, dir, "append:8+:EIO,flush:3+:EIO");
#endif
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, native("Fehler beim Schreiben von primzahlen.dat: Ein-/Ausgabefehler\n"));
  expect_sound(setup, "failing from the 8th write");
  expect_the_next_run_to_finish(dir.path(), setup, "failing from the 8th write");
}

// A directory that cannot be flushed after a rename or a removal fails
// what relied on it, though its files are sound: a power cut could undo it.
TEST(Faults, AFailedSyncOfTheDirectoryIsNoSuccess) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows syncs no directory: NTFS keeps its names in its journal";
#endif
  const StartingFiles setup = starting_files().back();
  struct Case {
    const char* plan;  // a run without repairs flushes: the check's scratch file, its
                       // directory, then the list, the new count file, its directory
    const char* said;
  };
  for (const Case& c : {Case{"flush:2:EIO",
                             "kann config.dat nicht geschrieben werden (Ein-/"
                             "Ausgabefehler); es wird nichts berechnet"},
                        Case{"flush:5:EIO", "Fehler beim Schreiben von "}}) {
    ScratchDirectory dir;
    ProcessResult run = run_planted(setup, dir, c.plan);
    EXPECT_EQ(run.exit_status, 1) << c.plan;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.plan << ": " << run.errors;
    EXPECT_NE(run.errors.find("Ein-/Ausgabefehler"), std::string::npos) << c.plan;
    expect_sound(setup, c.plan);
    expect_the_next_run_to_finish(dir.path(), setup, c.plan);
  }
}

// The hooks are in the program the tests start for faults only.
TEST(Faults, TheShippedProgramHasNoHooks) {
  EXPECT_EQ(read_file(zorvek_binary("")).find("ZORVEK_FAULTS"), std::string::npos);
  EXPECT_NE(read_file(zorvek_binary("a plan")).find("ZORVEK_FAULTS"), std::string::npos);
}

}  // namespace
}  // namespace zorvek::testing
