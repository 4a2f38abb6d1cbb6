// Damaged files, bad answers and faults, each run through the real program.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <optional>

#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

struct DamagedState {
  const char* name;
  std::string primes;                // content of primzahlen.dat
  std::optional<std::string> count;  // content of config.dat; nullopt: missing
  std::string answer;
  int exit_status;
  std::string said;  // expected in the output (exit 0) or the errors (otherwise)
  std::string primes_after;
  std::optional<std::string> count_after;  // nullopt: still missing
};

std::vector<DamagedState> damaged_states() {
  const std::string ten = primes_text(10);
  return {
      {"count file missing", ten, std::nullopt, "12\n", 0,
       "Hinweis: config.dat fehlt und wird aus primzahlen.dat neu aufgebaut: 10 Primzahlen, "
       "Kapazitaet 4000000.\n",
       primes_text(12), "12\n4000000"},
      {"count file is text", ten, "zehn\n4000000", "12\n", 1, "config.dat", ten, "zehn\n4000000"},
      {"count with sign", ten, "-4\n4000000", "12\n", 1, "config.dat", ten, "-4\n4000000"},
      {"capacity overflows", ten, "10\n4294967296", "12\n", 1, "config.dat", ten, "10\n4294967296"},
      {"one number only", ten, "10", "12\n", 1, "config.dat", ten, "10"},
      {"empty count file", ten, "", "12\n", 1, "config.dat", ten, ""},
      {"capacity below count", ten, "10\n5", "12\n", 1, "config.dat", ten, "10\n5"},
      {"capacity 0", ten, "0\n0", "12\n", 1, "config.dat", ten, "0\n0"},
      {"count 0 adopts the file", ten, "0\n4000000", "12\n", 0,
       "Hinweis: 10 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen.\n",
       primes_text(12), "12\n4000000"},
      {"count above the entries", ten, "20\n4000000", "12\n", 0,
       "Hinweis: config.dat nennt 20 Primzahlen, primzahlen.dat enthaelt nur 10; es geht mit 10 "
       "weiter.\n",
       primes_text(12), "12\n4000000"},
      {"count above, torn tail", ten + "3", "20\n4000000", "12\n", 0,
       "enthaelt nur 10; es geht mit 10 weiter; 1 Bytes am Ende von primzahlen.dat werden "
       "abgeschnitten.\n",
       primes_text(12), "12\n4000000"},
      {"surplus with torn last line", ten + "3", "4\n4000000", "12\n", 0,
       "Hinweis: 6 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 1 Bytes "
       "am Ende von primzahlen.dat werden abgeschnitten.\n",
       primes_text(12), "12\n4000000"},
      {"surplus with a wrong prime", "2\n3\n5\n7\n11\n13\n19\n23\n", "4\n4000000", "8\n", 0,
       "Hinweis: 2 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 6 Bytes "
       "am Ende von primzahlen.dat werden abgeschnitten.\n",
       primes_text(8), "8\n4000000"},
      {"surplus beyond the capacity is kept", ten, "4\n6", "8\n", 0,
       "Kapazitaet erreicht: die Liste ist mit 6 Primzahlen voll", ten, "6\n6"},
      {"torn but valid last entry", "2\n3\n5\n7", "4\n4000000", "6\n", 0, "(Stand: 4)",
       "2\n3\n5\n7\n11\n13\n", "6\n4000000"},
      {"answer at the count keeps a torn surplus", ten + "3", "10\n4000000", "10\n", 0,
       "1 Bytes am Ende", ten, "10\n4000000"},
      {"not a number", "2\n3\nfive\n7\n", "4\n4000000", "6\n", 1,
       "primzahlen.dat, Zeile 3: \"five\" ist keine Zahl", "2\n3\nfive\n7\n", "4\n4000000"},
      {"a zero", "2\n3\n0\n7\n", "4\n4000000", "6\n", 1, "primzahlen.dat, Zeile 3: 0",
       "2\n3\n0\n7\n", "4\n4000000"},
      {"first entry not 2", "3\n5\n7\n11\n", "4\n4000000", "6\n", 1, "primzahlen.dat, Zeile 1",
       "3\n5\n7\n11\n", "4\n4000000"},
      {"not ascending", "2\n3\n7\n5\n", "4\n4000000", "6\n", 1, "primzahlen.dat, Zeile 4",
       "2\n3\n7\n5\n", "4\n4000000"},
      {"value above 32 bits", "2\n3\n5\n4294967296\n", "4\n4000000", "6\n", 1,
       "primzahlen.dat, Zeile 4", "2\n3\n5\n4294967296\n", "4\n4000000"},
      {"nothing usable", "abc\n", "0\n4000000", "6\n", 1, "primzahlen.dat", "abc\n", "0\n4000000"},
      {"blank primes file is a first run", "\n\n", "17\n40", "5\n", 0,
       "Erzeuge Ausgabe- und Config-Datei", "2\n3\n5\n7\n11\n", "5\n4000000"},
      {"largest capacity costs nothing up front", "2\n3\n5\n7\n", "4\n4294967295", "6\n", 0,
       "(Stand: 4)", "2\n3\n5\n7\n11\n13\n", "6\n4294967295"},
  };
}

TEST(Recovery, EachDamagedStateEndsSoundly) {
  for (const DamagedState& state : damaged_states()) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", state.primes);
    if (state.count) write_file("config.dat", *state.count);
    ProcessResult run = run_zorvek(dir.path(), state.answer);
    EXPECT_EQ(run.exit_status, state.exit_status) << state.name << "\n" << run.errors;
    const std::string& told = state.exit_status == 0 ? run.output : run.errors;
    EXPECT_NE(told.find(state.said), std::string::npos) << state.name << ":\n" << told;
    EXPECT_EQ(read_file("primzahlen.dat"), state.primes_after) << state.name;
    if (state.count_after) {
      EXPECT_EQ(read_file("config.dat"), *state.count_after) << state.name;
    } else {
      EXPECT_FALSE(file_exists("config.dat")) << state.name;
    }
    if (state.exit_status == 0) {
      // Notices come after the import line and before the question.
      std::size_t notice = run.output.find("Hinweis:");
      if (notice != std::string::npos) {
        EXPECT_LT(run.output.find("Importiere Primzahlen:"), notice) << state.name;
        EXPECT_LT(notice, run.output.find("Wie weit")) << state.name;
      }
    }
  }
}

TEST(Recovery, BadAnswersAreAskedAgainAndEndOfInputChangesNothing) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "4\n4000000");
  ProcessResult asked = run_zorvek(dir.path(), "-5\nabc\n7 8\n4294967296\n\n6\n");
  EXPECT_EQ(asked.exit_status, 0);
  EXPECT_EQ(std::count(asked.errors.begin(), asked.errors.end(), '\n'), 4) << asked.errors;
  std::string question = "Wie weit soll gerechnet werden?\n(Stand: 4)\n";
  std::size_t questions = 0;
  for (std::size_t at = 0; (at = asked.output.find(question, at)) != std::string::npos; ++at) {
    ++questions;
  }
  EXPECT_EQ(questions, 5u);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));

  for (const char* input : {"", "\n\n", "abc\n"}) {
    ProcessResult ended = run_zorvek(dir.path(), input);
    EXPECT_EQ(ended.exit_status, 1) << input;
    EXPECT_NE(ended.errors.find("Eingabe"), std::string::npos);
    EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));
    EXPECT_EQ(read_file("config.dat"), "6\n4000000");
  }
}

TEST(Recovery, TargetBeyondThe32BitRangeEndsAtTheLastPrime) {
  ScratchDirectory dir;
  std::vector<std::uint32_t> small = sieve_primes(65536);
  std::string primes;
  for (std::uint32_t p : small) primes += std::to_string(p) + "\n";
  primes += "4294967279\n";
  write_file("primzahlen.dat", primes);
  write_file("config.dat", std::to_string(small.size() + 1) + "\n4000000");
  ProcessResult run = run_zorvek(dir.path(), "4294967295\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("Ende des 32-Bit-Bereichs erreicht"), std::string::npos);
  EXPECT_EQ(read_file("primzahlen.dat"), primes + "4294967291\n");
}

TEST(Recovery, FileSizeLimitMidRunKeepsFileAndCountInStep) {
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
  // 64 KiB: the limit is reached after some thousand primes.
  ProcessResult run = run_zorvek(dir.path(), "100000\n", "ulimit -f 64;");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.errors.find("primzahlen.dat"), std::string::npos) << run.errors;
  std::string primes = read_file("primzahlen.dat");
  std::size_t lines = std::count(primes.begin(), primes.end(), '\n');
  EXPECT_GT(lines, 4u);
  EXPECT_EQ(primes, primes_text(lines));
  EXPECT_EQ(read_file("config.dat"), std::to_string(lines) + "\n4000000");

  ProcessResult next = run_zorvek(dir.path(), std::to_string(lines + 10) + "\n");
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(lines + 10));
}

TEST(Recovery, KilledRunIsContinuedWithoutLossOrDuplicate) {
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
  std::string command = "cd '" + dir.path() + "' && { echo 200000000 | " + zorvek_command() +
                        " >/dev/null 2>&1 & pid=$!; "
                        "for i in $(seq 3000); do [ $(stat -c %s primzahlen.dat) -ge 300000 ] && "
                        "break; kill -0 $pid || break; sleep 0.01; done; "
                        "kill -9 $pid; wait $pid; } 2>/dev/null";
  ASSERT_NE(std::system(command.c_str()), -1);
  EXPECT_EQ(read_file("config.dat"), "4\n4000000");
  std::string killed = read_file("primzahlen.dat");
  std::size_t written = std::count(killed.begin(), killed.end(), '\n');
  ASSERT_GT(written, 4u);

  std::size_t target = written + 1000;
  ProcessResult next = run_zorvek(dir.path(), std::to_string(target) + "\n");
  EXPECT_EQ(next.exit_status, 0);
  EXPECT_NE(next.output.find("(Stand: " + std::to_string(written) + ")"), std::string::npos);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(target));
  EXPECT_EQ(read_file("config.dat"), std::to_string(target) + "\n4000000");
}

TEST(Recovery, SecondRunAtOnceIsTurnedAway) {
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "4\n").exit_status, 0);
  std::string first_command =
      "cd '" + dir.path() + "' && timeout 120 " + zorvek_command() + " >first.out 2>&1";
  FILE* first = ::popen(first_command.c_str(), "w");
  ASSERT_NE(first, nullptr);
  // Wait until the first run holds the files and waits at its question.
  for (int i = 0; i < 1000 && read_file("first.out").find("(Stand: 4)") == std::string::npos; ++i) {
    ::usleep(10000);
  }
  ProcessResult second = run_zorvek(dir.path(), "10\n");
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_NE(second.errors.find("ein anderer Lauf"), std::string::npos) << second.errors;
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(4));
  EXPECT_EQ(read_file("config.dat"), "4\n4000000");

  std::fputs("6\n", first);
  EXPECT_EQ(::pclose(first), 0);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));
  ProcessResult third = run_zorvek(dir.path(), "7\n");
  EXPECT_EQ(third.exit_status, 0);
}

TEST(Recovery, ArrayThatCannotBeAllocatedIsAClearError) {
#ifdef ZORVEK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "4\n4294967295");
  // 400 MB of address space: too little for the array of all 203280221 primes below 2^32.
  ProcessResult run = run_zorvek(dir.path(), "6\n", "ulimit -v 400000;");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.errors.find("nicht genug Speicher"), std::string::npos) << run.errors;
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(4));
  EXPECT_EQ(read_file("config.dat"), "4\n4294967295");
}

}  // namespace
}  // namespace zorvek::testing
