// Data files as crashes, editors and other programs leave them, each run
// through the real program: repaired and continued, or refused unchanged;
// what the process adds to loading (the notices' place on standard output,
// the refusal alone on standard error, the exit status, the files after
// the run goes on).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/data_file_states.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

TEST(DamagedFiles, EachRepairableStateIsRepairedAndContinued) {
  for (const RepairableState& state : repairable_states()) {
    ScratchDirectory dir;
    write_data_files(state.files);
    ProcessResult run = run_zorvek(dir.path(), state.answer);
    EXPECT_EQ(run.exit_status, 0) << state.name << "\n" << run.errors;
    EXPECT_NE(run.output.find(native(state.told)), std::string::npos) << state.name << ":\n"
                                                                      << run.output;
    EXPECT_TRUE(same_data_files(read_data_files(), state.after)) << state.name;
    // Notices come after the import line and before the question.
    const std::size_t notice = run.output.find("Hinweis:");
    if (notice != std::string::npos) {
      EXPECT_LT(run.output.find("Importiere Primzahlen:"), notice) << state.name;
      EXPECT_LT(notice, run.output.find("Wie weit")) << state.name;
    }
  }
}

TEST(DamagedFiles, EachUnsoundStateIsRefusedAndChangesNothing) {
  for (const UnsoundState& state : unsound_states()) {
    ScratchDirectory dir;
    write_data_files(state.files);
    ProcessResult run = run_zorvek(dir.path(), state.answer);
    EXPECT_EQ(run.exit_status, 1) << state.name << "\n" << run.output;
    // The whole message, on a line of its own, and nothing else.
    EXPECT_EQ(run.errors, native(state.error + "\n")) << state.name;
    EXPECT_EQ(run.output.find("Wie weit"), std::string::npos) << state.name;
    EXPECT_TRUE(same_data_files(read_data_files(), state.files)) << state.name;
  }
}

// With no answer the run ends before any work, and says what became of the
// files: a repair or a first run's new files, told above, stand; else
// nothing was changed.
TEST(DamagedFiles, WhatARunChangedBeforeTheQuestionIsToldWhenNoAnswerFollows) {
  const std::string ten = primes_text(10);
  const std::string told_above =
      "Fehler: die Eingabe endete ohne gueltige Zahl; es wird nichts berechnet, die Dateien "
      "bleiben, wie oben gemeldet.\n";
  struct Case {
    const char* name;
    DataFiles files;
    std::string errors;
    DataFiles after;
  };
  for (const Case& c : {
           Case{"a repair",
                {.primes = ten + "3", .count = "10\n4000000"},
                told_above,
                {.primes = ten, .count = "10\n4000000"}},
           Case{"a first run",
                {},
                told_above,
                {.primes = primes_text(4), .count = native("4\n4000000")}},
           Case{"a sound list",
                {.primes = ten, .count = "10\n4000000"},
                "Fehler: die Eingabe endete ohne gueltige Zahl; primzahlen.dat und config.dat "
                "bleiben unveraendert.\n",
                {.primes = ten, .count = "10\n4000000"}},
       }) {
    ScratchDirectory dir;
    write_data_files(c.files);
    ProcessResult run = run_zorvek(dir.path(), "");
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.errors, native(c.errors)) << c.name;
    EXPECT_TRUE(same_data_files(read_data_files(), c.after)) << c.name;
  }
}

// A list grown past the first capacity (raised by hand) whose count file is
// lost: the count file made anew holds the whole list, so the next run goes
// on from it.
TEST(DamagedFiles, ACountFileRebuiltForAListPastTheFirstCapacityHoldsItAll) {
  constexpr std::size_t kPrimes = 4000001;
  const std::string counted = std::to_string(kPrimes);
  ScratchDirectory dir;
  write_data_files({.primes = primes_text(kPrimes), .count = std::nullopt});
  ProcessResult run = run_zorvek(dir.path(), counted + "\n");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_NE(run.output.find(native("Hinweis: config.dat fehlte und wurde aus primzahlen.dat neu "
                                   "aufgebaut: " +
                                   counted + " Primzahlen, Kapazitaet " + counted + ".\n")),
            std::string::npos)
      << run.output;
  EXPECT_EQ(read_file("config.dat"), native(counted + "\n" + counted));
  ProcessResult next = run_zorvek(dir.path(), counted + "\n");
  EXPECT_EQ(next.exit_status, 0) << next.errors;
}

// A list of 200,000 primes with one of them deep inside changed or left out
// is named at that line, and nothing is written.
TEST(DamagedFiles, AFaultDeepInsideALongListIsNamedAtItsLine) {
  const std::vector<std::uint32_t> primes = sieve_primes(2750200);  // 200,000 and a few more
  ASSERT_GE(primes.size(), 200000u);
  struct Fault {
    std::size_t index;  // of the entry changed
    bool left_out;      // left out instead of raised by one
  };
  for (Fault fault :
       {Fault{.index = 150000, .left_out = false}, Fault{.index = 150000, .left_out = true},
        Fault{.index = 199998, .left_out = false}, Fault{.index = 3, .left_out = true},
        Fault{.index = 65536, .left_out = false}}) {
    std::string text;
    std::size_t lines = 0;
    for (std::size_t i = 0; i < 200000; ++i) {
      if (i == fault.index && fault.left_out) continue;
      text += std::to_string(primes[i] + (i == fault.index ? 1 : 0)) + "\n";
      ++lines;
    }
    const DataFiles files = {.primes = text, .count = std::to_string(lines) + "\n4000000"};
    ScratchDirectory dir;
    write_data_files(files);
    ProcessResult run = run_zorvek(dir.path(), "300000\n");
    const std::size_t at = fault.index;
    const std::string named = fault.left_out ? "die Primzahl " + std::to_string(primes[at]) +
                                                   " fehlt vor " + std::to_string(primes[at + 1])
                                             : std::to_string(primes[at] + 1) +
                                                   " ist keine Primzahl, erwartet wurde " +
                                                   std::to_string(primes[at]);
    EXPECT_EQ(run.exit_status, 1) << at;
    EXPECT_EQ(run.errors, native("Fehler in primzahlen.dat, Zeile " + std::to_string(at + 1) +
                                 ": " + named + "\n"))
        << at;
    EXPECT_TRUE(same_data_files(read_data_files(), files)) << at;
  }
}

// Files that are no regular files, or links to nothing: a clear error, no
// wait, nothing changed. FIFOs and symbolic links are made on POSIX systems only.
TEST(DamagedFiles, DataFilesThatAreNoRegularFilesAreRefused) {
  struct SpecialFile {
    const char* name;
    const char* special;                 // the data file made special
    const char* make;                    // shell command that makes it; nullptr: a directory
    const char* beside;                  // the other data file
    std::optional<std::string> content;  // of beside, written first; nullopt: missing
    std::string said;
  };
  const std::string count = "1000\n203280221";
  const std::string ten = primes_text(10);
  std::vector<SpecialFile> cases = {
      {.name = "primes file is a directory",
       .special = "primzahlen.dat",
       .make = nullptr,
       .beside = "config.dat",
       .content = count,
       .said = "Fehler: primzahlen.dat ist ein Verzeichnis, keine regulaere Datei"}};
#if !defined(_WIN32)
  cases.insert(
      cases.end(),
      {{.name = "primes file is a FIFO",
        .special = "primzahlen.dat",
        .make = "mkfifo primzahlen.dat",
        .beside = "config.dat",
        .content = count,
        .said = "Fehler: primzahlen.dat ist eine benannte Pipe (FIFO), keine regulaere Datei"},
       {.name = "primes file is a socket",
        .special = "primzahlen.dat",
        .make =
            "python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('primzahlen.dat')\"",
        .beside = "config.dat",
        .content = count,
        .said = "Fehler: primzahlen.dat ist ein Socket, keine regulaere Datei"},
       {.name = "count file is a link to a device",
        .special = "config.dat",
        .make = "ln -s /dev/null config.dat",
        .beside = "primzahlen.dat",
        .content = ten,
        .said = "Fehler: config.dat ist eine Geraetedatei, keine regulaere Datei"},
       {.name = "count file is a FIFO",
        .special = "config.dat",
        .make = "mkfifo config.dat",
        .beside = "primzahlen.dat",
        .content = ten,
        .said = "Fehler: config.dat ist eine benannte Pipe (FIFO), keine regulaere Datei"},
       {.name = "primes file is a link to nothing",
        .special = "primzahlen.dat",
        .make = "ln -s /zorvek-nicht-eingehaengt/primzahlen.dat primzahlen.dat",
        .beside = "config.dat",
        .content = count,
        .said = "Fehler: primzahlen.dat ist ein symbolischer Verweis auf "
                "\"/zorvek-nicht-eingehaengt/primzahlen.dat\", das es nicht gibt"},
       // The primes file is not created either.
       {.name = "count file is a link to nothing while the primes file is missing",
        .special = "config.dat",
        .make = "ln -s /zorvek-nicht-eingehaengt/config.dat config.dat",
        .beside = "primzahlen.dat",
        .content = std::nullopt,
        .said = "Fehler: config.dat ist ein symbolischer Verweis auf "
                "\"/zorvek-nicht-eingehaengt/config.dat\", das es nicht gibt"},
       {.name = "count file is a link to nothing",
        .special = "config.dat",
        .make = "ln -s /zorvek-nicht-eingehaengt/config.dat config.dat",
        .beside = "primzahlen.dat",
        .content = ten,
        .said = "Fehler: config.dat ist ein symbolischer Verweis auf "
                "\"/zorvek-nicht-eingehaengt/config.dat\", das es nicht gibt"}});
#endif
  for (const SpecialFile& c : cases) {
    ScratchDirectory dir;
    if (c.content) write_file(c.beside, *c.content);
    if (c.make == nullptr) {
      ASSERT_TRUE(std::filesystem::create_directory(c.special)) << c.name;
    } else {
      ASSERT_EQ(std::system(c.make), 0) << c.name;
    }
    ProcessResult run = run_zorvek(dir.path(), "20\n");
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << c.name << ": " << run.errors;
    // Both still what they were.
    EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(c.special)))
        << c.name;
    EXPECT_EQ(file_content(c.beside), c.content) << c.name;
  }
}

}  // namespace
}  // namespace zorvek::testing
