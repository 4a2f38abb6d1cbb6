// Whole runs of the real program in fresh directories, compared byte for byte.
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

const std::string kFirstRunMessage = "\n\nErzeuge Ausgabe- und Config-Datei\n";

// The opening of a first run: the creation message sits between banner and import line.
std::string first_run_opening() {
  std::string opening = run_opening(".", 4);
  std::size_t import_line = opening.find("Importiere");
  return opening.insert(import_line, kFirstRunMessage);
}

TEST(EndToEnd, FirstRunAnswering10) {
  ScratchDirectory dir;
  ProcessResult run = run_zorvek(dir.path(), "10\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(without_durations(run.output), first_run_opening() + run_closing(4, 10));
  EXPECT_EQ(read_file("primzahlen.dat"), "2\n3\n5\n7\n11\n13\n17\n19\n23\n29\n");
  EXPECT_EQ(read_file("config.dat"), "10\n4000000");
}

TEST(EndToEnd, SecondRunContinuesTheList) {
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "10\n").exit_status, 0);
  ProcessResult run = run_zorvek(dir.path(), "25\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(without_durations(run.output), run_opening(".", 10) + run_closing(10, 25));
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(25));
  EXPECT_EQ(read_file("config.dat"), "25\n4000000");
}

TEST(EndToEnd, AnswerNotAboveTheCountLeavesTheListAsItIs) {
  for (const char* answer : {"0\n", "3\n", "10\n"}) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", primes_text(10));
    write_file("config.dat", "10\n4000000");
    ProcessResult run = run_zorvek(dir.path(), answer);
    EXPECT_EQ(run.exit_status, 0) << answer;
    EXPECT_EQ(without_durations(run.output), run_opening(".", 10) + run_closing(10, 10));
    EXPECT_EQ(read_file("primzahlen.dat"), primes_text(10));
    EXPECT_EQ(read_file("config.dat"), "10\n4000000");
  }
}

TEST(EndToEnd, MissingPrimesFileRecreatesBothFiles) {
  ScratchDirectory dir;
  write_file("config.dat", "500\n123");
  ProcessResult run = run_zorvek(dir.path(), "4\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(without_durations(run.output), first_run_opening() + run_closing(4, 4));
  EXPECT_EQ(read_file("primzahlen.dat"), "2\n3\n5\n7\n");
  EXPECT_EQ(read_file("config.dat"), "4\n4000000");
}

TEST(EndToEnd, CountFileWithExtraBlankLinesReadsTheSame) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "\n\n4\n\n\n4000000\n\n");
  ProcessResult run = run_zorvek(dir.path(), "\n\n  6  \n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(without_durations(run.output), run_opening(".", 4) + run_closing(4, 6));
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));
  EXPECT_EQ(read_file("config.dat"), "6\n4000000");
}

TEST(EndToEnd, WindowsLineEndsAreRead) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", "2\r\n3\r\n5\r\n7\r\n11\r\n");
  write_file("config.dat", "5\r\n4000000\r\n");
  ProcessResult run = run_zorvek(dir.path(), "7\r\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(without_durations(run.output), run_opening(".", 5) + run_closing(5, 7));
  EXPECT_EQ(read_file("primzahlen.dat"), "2\r\n3\r\n5\r\n7\r\n11\r\n13\n17\n");
  EXPECT_EQ(read_file("config.dat"), "7\n4000000");
}

TEST(EndToEnd, ImportLineHasOneMarkPerStep) {
  struct Case {
    std::uint32_t stored;
    std::size_t marks;
  };
  for (Case c : {Case{20, 1}, Case{21, 20}, Case{43, 21}, Case{100, 24}}) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", primes_text(c.stored));
    write_file("config.dat", std::to_string(c.stored) + "\n4000000");
    ProcessResult run = run_zorvek(dir.path(), "0\n");
    EXPECT_EQ(without_durations(run.output),
              run_opening(std::string(c.marks, '.'), c.stored) + run_closing(c.stored, c.stored))
        << c.stored;
  }
}

TEST(EndToEnd, TargetAboveCapacityStopsAtTheCapacity) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", "4\n8");
  ProcessResult run = run_zorvek(dir.path(), "100\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("Kapazitaet erreicht"), std::string::npos);
  EXPECT_NE(run.output.find("\nVon 4 bis 8\n"), std::string::npos);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(8));
  EXPECT_EQ(read_file("config.dat"), "8\n8");
}

// On a terminal (here a pseudo-terminal made by script(1)), the frame follows
// the terminal's character set; the rest of the dialogue stays the same.
TEST(EndToEnd, BannerOnATerminalFollowsItsCharacterSet) {
  std::string line;
  for (int i = 0; i < 34; ++i) line += "\u2550";
  struct Case {
    const char* locale;
    std::string top;
    std::string title;
  };
  for (const Case& c : {Case{"C.UTF-8", "\u2554" + line + "\u2557",
                             "\u2551 ZORVEK-Primzahlengenerator V1.5  \u2551"},
                        Case{"C", "\xC9" + std::string(34, '\xCD') + "\xBB",
                             "\xBA ZORVEK-Primzahlengenerator V1.5  \xBA"}}) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", primes_text(4));
    write_file("config.dat", "4\n4000000");
    write_file("answer", "0\n");
    std::string command = std::string("LC_ALL=") + c.locale + " script -qfec \"timeout 60 '" +
                          ZORVEK_BINARY + "'\" /dev/null <answer >output";
    ProcessResult run{std::system(command.c_str()), read_file("output"), ""};
    EXPECT_EQ(run.exit_status, 0) << c.locale;
    // The terminal turns each newline into "\r\n" and echoes the answer first.
    EXPECT_NE(run.output.find("\r\n" + c.top + "\r\n" + c.title + "\r\n"), std::string::npos)
        << c.locale;
    EXPECT_NE(run.output.find("Wie weit soll gerechnet werden?\r\n(Stand: 4)\r\n"),
              std::string::npos);
  }
}

TEST(EndToEnd, FirstMillionPrimesMatchAnIndependentSieve) {
  ScratchDirectory dir;
  ProcessResult run = run_zorvek(dir.path(), "1000000\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(without_durations(run.output), first_run_opening() + run_closing(4, 1000000));
  std::string primes = read_file("primzahlen.dat");
  EXPECT_TRUE(primes == primes_text(1000000));  // 7 MB: no dump of the difference
  EXPECT_EQ(primes.substr(primes.size() - 9), "15485863\n");
  EXPECT_EQ(read_file("config.dat"), "1000000\n4000000");

  // Read back at once, the million primes import with 21 marks and add the next ten.
  ProcessResult next = run_zorvek(dir.path(), "1000010\n");
  EXPECT_EQ(without_durations(next.output),
            run_opening(std::string(21, '.'), 1000000) + run_closing(1000000, 1000010));
  EXPECT_TRUE(read_file("primzahlen.dat") == primes_text(1000010));
}

}  // namespace
}  // namespace zorvek::testing
