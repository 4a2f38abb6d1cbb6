// Whole runs of the real program in fresh directories, compared byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

const std::string kFirstRunMessage = native("\n\nErzeuge Ausgabe- und Config-Datei\n");

// The opening of a first run: the creation message sits between banner and import line.
std::string first_run_opening() {
  std::string opening = run_opening(".", 4);
  std::size_t import_line = opening.find("Importiere");
  return opening.insert(import_line, kFirstRunMessage);
}

// One run in a directory prepared with the given files (nullopt: absent).
struct WholeRun {
  const char* name;
  std::optional<std::string> primes;
  std::optional<std::string> count;
  std::string answer;
  std::string output;  // durations as "#"
  std::string primes_after;
  std::string count_after;
};

// What the program writes is in this system's line ends (native); what the
// test wrote stays as it was.
std::vector<WholeRun> whole_runs() {
  const std::string ten = primes_text(10);
  return {
      {"first run answering 10", std::nullopt, std::nullopt, "10\n",
       first_run_opening() + run_closing(4, 10), primes_text(10), native("10\n4000000")},
      {"primes file missing, old count file", std::nullopt, "500\n123", "4\n",
       first_run_opening() + run_closing(4, 4), primes_text(4), native("4\n4000000")},
      {"answer 0", ten, "10\n4000000", "0\n", run_opening(".", 10) + run_closing(10, 10), ten,
       native("10\n4000000")},
      {"answer below the count", ten, "10\n4000000", "3\n",
       run_opening(".", 10) + run_closing(10, 10), ten, native("10\n4000000")},
      {"answer equal to the count", ten, "10\n4000000", "10\n",
       run_opening(".", 10) + run_closing(10, 10), ten, native("10\n4000000")},
      {"count file with extra blank lines", primes_text(4), "\n\n4\n\n\n4000000\n\n", "\n\n  6  \n",
       run_opening(".", 4) + run_closing(4, 6), primes_text(6), native("6\n4000000")},
      {"byte-order marks before both files and the answer", "\xEF\xBB\xBF" + primes_text(4),
       "\xEF\xBB\xBF"
       "4\r\n4000000",
       "\xEF\xBB\xBF"
       "6\n",
       run_opening(".", 4) + run_closing(4, 6), "\xEF\xBB\xBF" + primes_text(6),
       native("6\n4000000")},
      {"Windows line ends", "2\r\n3\r\n5\r\n7\r\n11\r\n", "5\r\n4000000\r\n", "7\r\n",
       run_opening(".", 5) + run_closing(5, 7), "2\r\n3\r\n5\r\n7\r\n11\r\n" + native("13\n17\n"),
       native("7\n4000000")},
      {"Unix line ends", "2\n3\n5\n7\n11\n", "5\n4000000", "7\n",
       run_opening(".", 5) + run_closing(5, 7), "2\n3\n5\n7\n11\n" + native("13\n17\n"),
       native("7\n4000000")},
      {"target above the capacity", primes_text(4), "4\n8", "100\n",
       run_opening(".", 4) + run_closing(4, 8).insert(
                                 run_closing(4, 8).find(native("\n*")),
                                 native("Kapazitaet erreicht: die Liste ist mit 8 Primzahlen voll; "
                                        "fuer mehr die Kapazitaet (zweite Zahl in config.dat) "
                                        "erhoehen.\n")),
       primes_text(8), native("8\n8")},
  };
}

TEST(EndToEnd, WholeRunsToTheByte) {
  for (const WholeRun& c : whole_runs()) {
    ScratchDirectory dir;
    if (c.primes) write_file("primzahlen.dat", *c.primes);
    if (c.count) write_file("config.dat", *c.count);
    ProcessResult run = run_zorvek(dir.path(), c.answer);
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(run.errors, "") << c.name;
    EXPECT_EQ(without_durations(run.output), c.output) << c.name;
    EXPECT_EQ(read_file("primzahlen.dat"), c.primes_after) << c.name;
    EXPECT_EQ(read_file("config.dat"), c.count_after) << c.name;
  }
}

TEST(EndToEnd, SecondRunContinuesTheList) {
  ScratchDirectory dir;
  ASSERT_EQ(run_zorvek(dir.path(), "10\n").exit_status, 0);
  ProcessResult run = run_zorvek(dir.path(), "25\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(without_durations(run.output), run_opening(".", 10) + run_closing(10, 25));
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(25));
  EXPECT_EQ(read_file("config.dat"), native("25\n4000000"));
}

// Lists of the sizes where progress steps and the parsers' vectors end, as a
// run left them, or followed by ascending lines that are no primes (a foreign
// tail): the list is read exactly, with one import mark per step; the tail,
// past the counted list, is cut and told.
TEST(EndToEnd, ListsOfManySizesWithAndWithoutAForeignTail) {
  const std::vector<std::uint32_t> primes = sieve_primes(1000004);
  // Below 21 primes one mark; from 21 on a mark after every count / 21 primes
  // but the first: 1000 primes take steps of 47, marks after 47, 94, ..., 987.
  struct Size {
    std::uint32_t count;
    std::size_t marks;
  };
  for (Size size : {Size{.count = 2, .marks = 1}, Size{.count = 4, .marks = 1},
                    Size{.count = 20, .marks = 1}, Size{.count = 21, .marks = 20},
                    Size{.count = 22, .marks = 21}, Size{.count = 43, .marks = 21},
                    Size{.count = 100, .marks = 24}, Size{.count = 176, .marks = 21},
                    Size{.count = 1000, .marks = 21}, Size{.count = 78498, .marks = 20}}) {
    const std::uint32_t count = size.count;
    const std::string list = primes_text(count);
    std::string tail;
    for (std::uint32_t v = primes[count - 1] + 1; v <= primes[count - 1] + 40; ++v) {
      tail += std::to_string(v) + "\n";
    }
    for (bool with_tail : {false, true}) {
      const std::string name = std::to_string(count) + (with_tail ? " with tail" : "");
      ScratchDirectory dir;
      write_file("primzahlen.dat", list + (with_tail ? tail : ""));
      write_file("config.dat", std::to_string(count) + "\n4000000");
      ProcessResult run = run_zorvek(dir.path(), "0\n");
      std::string opening = run_opening(std::string(size.marks, '.'), count);
      if (with_tail) {
        // Past the counted list, what does not continue it is cut, and told.
        opening.insert(opening.find(native("\nWie weit")),
                       native("Hinweis: " + std::to_string(tail.size()) +
                              " Bytes am Ende von primzahlen.dat abgeschnitten, die nicht die "
                              "naechsten Primzahlen waren (Reste eines abgebrochenen Laufs oder "
                              "eines Stromausfalls).\n"));
      }
      EXPECT_EQ(run.exit_status, 0) << name << run.errors;
      EXPECT_EQ(without_durations(run.output), opening + run_closing(count, count)) << name;
      EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), list)) << name;
      // Rewritten only where the program's line end differs from the test's.
      EXPECT_EQ(read_file("config.dat"), native(std::to_string(count) + "\n4000000")) << name;
    }
  }
}

// On a terminal (here a pseudo-terminal made by script(1)), the frame follows
// the character set the locale names, and is UTF-8 where it names none; the
// rest of the dialogue stays the same.
TEST(EndToEnd, BannerOnATerminalFollowsItsCharacterSet) {
#if defined(_WIN32)
  GTEST_SKIP() << "the Windows console's code page is checked by windows_console_test.py";
#else
  std::string line;
  for (int i = 0; i < 34; ++i) line += "\u2550";
  const std::string utf8_top = "\u2554" + line + "\u2557";
  const std::string utf8_title = "\u2551 ZORVEK-Primzahlengenerator V1.5  \u2551";
  const std::string byte_top = "\xC9" + std::string(34, '\xCD') + "\xBB";
  const std::string byte_title = "\xBA ZORVEK-Primzahlengenerator V1.5  \xBA";
  struct Case {
    const char* locale;  // the environment's locale settings, as env(1) takes them
    std::string top;
    std::string title;
  };
  for (const Case& c : {
           Case{"-u LANG -u LC_CTYPE LC_ALL=C.UTF-8", utf8_top, utf8_title},
           Case{"-u LANG -u LC_CTYPE -u LC_ALL", utf8_top, utf8_title},  // none at all
           Case{"-u LANG -u LC_CTYPE LC_ALL=C", utf8_top, utf8_title},
           Case{"-u LC_ALL -u LC_CTYPE LANG=POSIX", utf8_top, utf8_title},
           Case{"-u LC_ALL LC_CTYPE=en_US.UTF-8 LANG=C", utf8_top, utf8_title},
           Case{"-u LC_ALL -u LC_CTYPE LANG=xx_YY.utf8", utf8_top, utf8_title},  // lacking here
           Case{"-u LANG -u LC_CTYPE LC_ALL=de_DE.ISO-8859-1", byte_top, byte_title},
           Case{"-u LANG -u LC_CTYPE LC_ALL=de_DE.ISO-8859-15@euro", byte_top, byte_title},
           Case{"-u LANG LC_ALL= LC_CTYPE=en_US.ISO-8859-1", byte_top, byte_title},
       }) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", primes_text(4));
    write_file("config.dat", "4\n4000000");
    write_file("answer", "0\n");
    // --foreground keeps zorvek in the terminal's foreground process group;
    // otherwise, when the shell does not exec timeout, reading the answer stops it.
    std::string command = "LC_ALL=C script -qfec \"env " + std::string(c.locale) +
                          " timeout --foreground 60 " + zorvek_command() +
                          "\" /dev/null <answer >output";
    ProcessResult run{std::system(command.c_str()), read_file("output"), ""};
    EXPECT_EQ(run.exit_status, 0) << c.locale;
    // The terminal turns each newline into "\r\n" and echoes the answer first.
    EXPECT_NE(run.output.find("\r\n" + c.top + "\r\n" + c.title + "\r\n"), std::string::npos)
        << c.locale;
    EXPECT_NE(run.output.find("Wie weit soll gerechnet werden?\r\n(Stand: 4)\r\n"),
              std::string::npos);
  }
#endif
}

TEST(EndToEnd, FirstMillionPrimesMatchAnIndependentSieve) {
  ScratchDirectory dir;
  ProcessResult run = run_zorvek(dir.path(), "1000000\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(without_durations(run.output), first_run_opening() + run_closing(4, 1000000));
  std::string primes = read_file("primzahlen.dat");
  EXPECT_TRUE(same_lines(primes, primes_text(1000000)));
  EXPECT_EQ(primes.substr(primes.size() - native("15485863\n").size()), native("15485863\n"));
  EXPECT_EQ(read_file("config.dat"), native("1000000\n4000000"));

  // Read back at once, the million primes import with 21 marks and add the next ten.
  ProcessResult next = run_zorvek(dir.path(), "1000010\n");
  EXPECT_EQ(without_durations(next.output),
            run_opening(std::string(21, '.'), 1000000) + run_closing(1000000, 1000010));
  EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), primes_text(1000010)));
}

}  // namespace
}  // namespace zorvek::testing
