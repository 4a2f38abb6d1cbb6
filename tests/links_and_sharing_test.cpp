// One run at a time per list, however its directory is reached; the user's
// links and own files beside the data files kept as they are; and the files
// that other programs lock, replace, move or change while a run works.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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

// What another program (a sync client, an editor, a backup tool, the user
// in another window) does to the files while a run works.
struct Change {
  const char* name;
  std::function<void()> make;
  DataFiles after;  // the files it leaves, which the run must not write over
};

// A copy of the list at its state now takes its name by rename, as sync
// clients and editors save.
[[maybe_unused]] void replace_list_by_a_copy() {
  std::filesystem::copy_file("primzahlen.dat", "list.tmp");
  std::filesystem::rename("list.tmp", "primzahlen.dat");
}

void replace_count_file(const std::string& text) {
  write_file("count.tmp", text);
  std::filesystem::rename("count.tmp", "config.dat");
}

// A change made while the run waits at its question is found before any
// work: nothing is computed, and what the other program left stays.
TEST(LinksAndSharing, FilesChangedWhileTheQuestionWaitsAreLeftAsTheyAre) {
  const std::string list = primes_text(10);
  const std::string before_work_list = native(
      "Fehler: primzahlen.dat ist nicht mehr die Datei, die dieser Lauf eingelesen hat "
      "(ersetzt, umbenannt oder geloescht, waehrend die Frage wartete); es wird nichts "
      "berechnet, config.dat bleibt unveraendert.\n");
  const std::string before_work_count = native(
      "Fehler: config.dat wurde geaendert oder geloescht, waehrend die Frage wartete; es "
      "wird nichts berechnet, primzahlen.dat und config.dat bleiben, wie sie sind.\n");
  for (const Change& c : {
#if !defined(_WIN32)
         // Windows lets no other program replace a file that a run holds open.
         Change{"the list replaced by a copy",
                replace_list_by_a_copy,
                {.primes = list, .count = "10\n4000000"}},
#endif
             Change{"the list moved away",
                    [] { std::filesystem::rename("primzahlen.dat", "saved.dat"); },
                    {.primes = std::nullopt, .count = "10\n4000000"}},
             Change{"the list removed",
                    [] { std::filesystem::remove("primzahlen.dat"); },
                    {.primes = std::nullopt, .count = "10\n4000000"}},
             Change{"the count file replaced",
                    [] { replace_count_file("10\n5000000"); },
                    {.primes = list, .count = "10\n5000000"}},
             Change{"the count file written in place",
                    [] { write_file("config.dat", "10\n6000000"); },
                    {.primes = list, .count = "10\n6000000"}},
             Change{"the count file removed",
                    [] { std::filesystem::remove("config.dat"); },
                    {.primes = list, .count = std::nullopt}},
       }) {
    // Wine keeps the name of a removed file while a run holds it open and
    // tells of no delete pending; Windows removes the name, or tells.
    if (under_wine() && std::string(c.name) == "the list removed") continue;
    ScratchDirectory dir;
    write_data_files({.primes = list, .count = "10\n4000000"});
    ZorvekRun run = start_waiting_run(dir.path());
    c.make();
    send_input(run, "12\n");
    EXPECT_EQ(wait_for_zorvek(run, 120), 1) << c.name;
    const bool list_changed = std::string(c.name).starts_with("the list");
    EXPECT_EQ(read_file("first.err"), list_changed ? before_work_list : before_work_count)
        << c.name;
    EXPECT_EQ(read_file("first.out").find("Rechne"), std::string::npos) << c.name;
    EXPECT_TRUE(same_data_files(read_data_files(), c.after)) << c.name;
  }
}

#if !defined(_WIN32)
// A change made while the run computes (the run held still meanwhile, so
// that the change comes mid-run): the primes are appended to the file the
// run holds, but no count is saved that names primes missing from the file
// under the name, nor over another program's count file. The next run goes
// on from what is under the names.
TEST(LinksAndSharing, FilesChangedDuringTheRunGetNoCountThatIsNotTrue) {
  for (const Change& c : {
           Change{"the list replaced by a copy", replace_list_by_a_copy, {}},
           Change{"the list moved away",
                  [] { std::filesystem::rename("primzahlen.dat", "saved.dat"); },
                  {}},
           Change{"the count file replaced with a larger capacity",
                  [] { replace_count_file("4\n5000000"); },
                  {}},
       }) {
    ScratchDirectory dir;
    write_data_files(stored_list(4));
    ZorvekRun run = start_zorvek(dir.path(), "", "first.out", "first.err");
    send_input(run, "1000000\n");
    while (!zorvek_ended(run) && read_file("primzahlen.dat").size() < 20000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop_zorvek(run, SIGSTOP);
    ASSERT_FALSE(zorvek_ended(run)) << c.name << ": the run ended before the change";
    c.make();
    stop_zorvek(run, SIGCONT);
    EXPECT_EQ(wait_for_zorvek(run, 300), 1) << c.name;
    const std::string errors = read_file("first.err");
    const bool list_changed = std::string(c.name).starts_with("the list");
    EXPECT_EQ(errors,
              list_changed
                  ? "Fehler: primzahlen.dat ist nicht mehr die Datei, an die dieser Lauf "
                    "angehaengt hat (waehrend des Laufs ersetzt, umbenannt oder geloescht, etwa "
                    "von einem Abgleich- oder Sicherungsprogramm); was er gefunden hat, steht "
                    "nicht in der Datei unter diesem Namen. config.dat bleibt unveraendert; der "
                    "naechste Lauf prueft die Liste unter diesem Namen und rechnet fehlende "
                    "Primzahlen neu.\n"
                  : "Fehler: config.dat wurde waehrend des Laufs von einem anderen Programm "
                    "geaendert oder geloescht und bleibt, wie sie ist; die neuen Primzahlen "
                    "stehen in primzahlen.dat, der naechste Lauf uebernimmt sie.\n")
        << c.name;
    EXPECT_EQ(read_file("config.dat"), list_changed ? "4\n4000000" : "4\n5000000") << c.name;
    if (file_exists("saved.dat")) {
      // The run noticed soon, and stopped long before its target.
      const std::string saved = read_file("saved.dat");
      EXPECT_LT(std::count(saved.begin(), saved.end(), '\n'), 500000) << c.name;
    }
    // Whatever the name holds now proves itself, and the next run takes it
    // from there; a list that was moved away holds what the run found, once
    // the user puts it back.
    if (file_exists("saved.dat")) std::filesystem::rename("saved.dat", "primzahlen.dat");
    ProcessResult next = run_zorvek(dir.path(), "1000000\n");
    EXPECT_EQ(next.exit_status, 0) << c.name << ": " << next.errors;
    EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), primes_text(1000000))) << c.name;
    EXPECT_EQ(read_file("config.dat"), list_changed ? "1000000\n4000000" : "1000000\n5000000")
        << c.name;
  }
}

// The run's directory removed and made anew with another list in it, or
// renamed with another list taking its name, while the question waits: the
// run works on in its own directory, wherever that is now, or refuses, and
// never writes into the other list.
TEST(LinksAndSharing, ADirectoryRemovedOrRenamedWhileTheQuestionWaitsLeadsNoWriteElsewhere) {
  struct Case {
    const char* name;
    const char* moved_to;  // where the run's directory went, or nullptr: removed
    int exit_status;
  };
  for (const Case& c : {Case{"removed and made anew", nullptr, 1},
                        Case{"renamed, another list taking its name", "old", 0}}) {
    ScratchDirectory dir;
    ASSERT_TRUE(std::filesystem::create_directory("list"));
    write_data_files(stored_list(4), "list");
    ZorvekRun run =
        start_zorvek(dir.path() + "/list", "", dir.path() + "/run.out", dir.path() + "/run.err");
    for (int i = 0; i < 1000 && read_file("run.out").find("(Stand: ") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (c.moved_to != nullptr) {
      std::filesystem::rename("list", c.moved_to);
    } else {
      std::filesystem::remove_all("list");
    }
    ASSERT_TRUE(std::filesystem::create_directory("list"));
    const DataFiles other = stored_list(10, 500);
    write_data_files(other, "list");
    send_input(run, "100\n");
    EXPECT_EQ(wait_for_zorvek(run, 120), c.exit_status) << c.name << ": " << read_file("run.err");
    EXPECT_TRUE(same_data_files(read_data_files("list"), other)) << c.name;
    if (c.moved_to != nullptr) {
      EXPECT_TRUE(same_data_files(read_data_files(c.moved_to),
                                  {.primes = primes_text(100), .count = native("100\n4000000")}))
          << c.name;
    } else {
      EXPECT_NE(read_file("run.err").find("es wird nichts berechnet"), std::string::npos) << c.name;
    }
  }
}

// A backup or sync tool that holds a lock on the list is no other run, and
// is not told as one; the run waits for nothing and changes nothing.
TEST(LinksAndSharing, AListLockedByAnotherProgramIsToldAsSuch) {
  ScratchDirectory dir;
  write_data_files(stored_list(10));
  for (int kind : {LOCK_SH, LOCK_EX}) {
    const int holder = ::open("primzahlen.dat", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, kind), 0);
    ProcessResult run = run_zorvek(dir.path(), "12\n");
    ::close(holder);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors,
              "Fehler: ein anderes Programm (etwa eine Sicherung oder ein Abgleich) sperrt "
              "gerade primzahlen.dat; bitte warten, bis es fertig ist; primzahlen.dat und "
              "config.dat bleiben unveraendert.\n");
    EXPECT_TRUE(same_data_files(read_data_files(), stored_list(10)));
  }
  EXPECT_EQ(run_zorvek(dir.path(), "12\n").exit_status, 0);
}
#endif

}  // namespace
}  // namespace zorvek::testing
