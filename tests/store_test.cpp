#include <gtest/gtest.h>

#include <sstream>

#include "store/data_files.h"
#include "store/entry_reader.h"
#include "store/prime_import.h"
#include "store/prime_output.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

TEST(CountFile, ReadsTwoNumbersOrNamesTheFault) {
  struct Case {
    const char* content;
    bool ok;
    std::uint32_t prime_count;
    std::uint32_t capacity;
  };
  for (Case c :
       {Case{"4\n4000000", true, 4, 4000000}, Case{"\n10\r\n20\r\n\n", true, 10, 20},
        Case{"0 7", true, 0, 7}, Case{"4294967295 4294967295", false, 0, 0},
        Case{"203280221 4294967295", true, 203280221, 4294967295u}, Case{"", false, 0, 0},
        Case{"4", false, 0, 0}, Case{"4\nabc", false, 0, 0}, Case{"-4\n10", false, 0, 0},
        Case{"4\n4294967296", false, 0, 0}, Case{"4\n10\n12", false, 0, 0},
        Case{"4\n0", false, 0, 0}, Case{"11\n10", false, 0, 0}, Case{"0\n0", false, 0, 0}}) {
    ScratchDirectory dir;
    write_file("config.dat", c.content);
    CountFile count;
    Status status = read_count_file(count);
    EXPECT_EQ(status.ok(), c.ok) << c.content;
    if (c.ok) {
      EXPECT_EQ(count.prime_count, c.prime_count);
      EXPECT_EQ(count.capacity, c.capacity);
    } else {
      EXPECT_NE(status.error.find("config.dat"), std::string::npos) << status.error;
    }
  }
}

TEST(CountFile, MissingIsNoErrorAndWritingGivesTheExactBytes) {
  ScratchDirectory dir;
  CountFile count;
  ASSERT_TRUE(read_count_file(count).ok());
  EXPECT_TRUE(count.missing);
  ASSERT_TRUE(write_count_file(17, 4000000).ok());
  EXPECT_EQ(read_file("config.dat"), native("17\n4000000"));
  EXPECT_FALSE(file_exists("config.dat.tmp"));
}

TEST(EnsureDataFiles, CreatesOnlyWhenNoListCanBeLost) {
  struct Case {
    const char* primes;  // nullptr: no primes file
    const char* count;   // nullptr: no count file
    enum { kCreated, kUntouched, kFailed } outcome;
  };
  for (Case c :
       {Case{nullptr, "9\n9", Case::kCreated}, Case{"", nullptr, Case::kCreated},
        Case{" \n\r\n", "0\n50", Case::kCreated}, Case{"\xEF\xBB\xBF\n", nullptr, Case::kCreated},
        Case{"", "9\n9", Case::kFailed}, Case{"\n", "x", Case::kFailed},
        Case{"2\n3\n", "9\n9", Case::kUntouched}, Case{"abc", "9\n9", Case::kUntouched}}) {
    ScratchDirectory dir;
    if (c.primes) write_file("primzahlen.dat", c.primes);
    if (c.count) write_file("config.dat", c.count);
    std::ostringstream console;
    Status status = ensure_data_files(console);
    const std::string name = c.primes ? std::string("\"") + c.primes + "\"" : "missing";
    EXPECT_EQ(status.ok(), c.outcome != Case::kFailed) << name;
    if (c.outcome == Case::kCreated) {
      EXPECT_EQ(console.str(), "\n\nErzeuge Ausgabe- und Config-Datei\n") << name;
      EXPECT_EQ(read_file("primzahlen.dat"), primes_text(4)) << name;
      EXPECT_EQ(read_file("config.dat"), native("4\n4000000")) << name;
    } else {
      EXPECT_EQ(console.str(), "") << name;
      EXPECT_EQ(read_file("primzahlen.dat"), c.primes) << name;
      EXPECT_EQ(read_file("config.dat"), c.count) << name;
    }
  }
}

TEST(EntryReader, SplitsOnAnyWhiteSpaceAndMarksATornLastEntry) {
  ScratchDirectory dir;
  write_file("f", "  2\r\n\n3\t5\v7\f11 \n13");
  EntryReader reader;
  ASSERT_TRUE(open_entry_reader(reader, "f").ok());
  std::vector<std::string> texts;
  std::vector<std::uint64_t> lines;
  Entry entry;
  bool found = false;
  while (next_entry(reader, entry, found).ok() && found) {
    texts.emplace_back(entry.text);
    lines.push_back(entry.line);
    EXPECT_EQ(entry.complete, entry.text != "13");
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"2", "3", "5", "7", "11", "13"}));
  EXPECT_EQ(lines, (std::vector<std::uint64_t>{1, 3, 3, 3, 3, 4}));
}

TEST(EntryReader, EntriesAcrossBlockBoundariesStayWhole) {
  ScratchDirectory dir;
  std::string text = primes_text(200000);
  write_file("f", text);
  EntryReader reader;
  ASSERT_TRUE(open_entry_reader(reader, "f").ok());
  std::string joined;
  Entry entry;
  bool found = false;
  while (next_entry(reader, entry, found).ok() && found) (joined += entry.text) += kLineEnd;
  EXPECT_TRUE(joined == text);  // 1.3 MB: no dump of the difference
}

TEST(PrimeOutput, CutsTheTailAndSeparatesATornEntry) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", "2\n3\n5\n7\n1");
  PrimeOutput output;
  ASSERT_TRUE(open_prime_output(output, 8).ok());
  ASSERT_TRUE(append_prime(output, 11).ok());
  ASSERT_TRUE(close_prime_output(output).ok());
  EXPECT_EQ(read_file("primzahlen.dat"), "2\n3\n5\n7\n" + native("11\n"));

  write_file("primzahlen.dat", "2\n3\n5\n7");
  ASSERT_TRUE(open_prime_output(output, 7).ok());
  ASSERT_TRUE(append_prime(output, 11).ok());
  ASSERT_TRUE(append_prime(output, 13).ok());
  ASSERT_TRUE(close_prime_output(output).ok());
  EXPECT_EQ(read_file("primzahlen.dat"), "2\n3\n5\n7" + native("\n11\n13\n"));
}

TEST(Import, ReadsTheListAndStopsAtATornInvalidEntry) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", "2\n3\n5\n7\n11\n1");
  std::vector<std::uint32_t> primes(10);
  std::ostringstream console;
  ImportResult imported = import_primes(primes, 6, console);
  ASSERT_TRUE(imported.status.ok());
  EXPECT_EQ(imported.entries_read, 5u);
  EXPECT_EQ(imported.resume_offset, 11u);  // the torn entry is left to what follows the list
  EXPECT_EQ(console.str(), "Importiere Primzahlen:.\n");
  EXPECT_EQ(primes[4], 11u);
}

TEST(Import, InvalidEntryNamesLineAndProblem) {
  struct Case {
    const char* content;
    const char* message;
  };
  for (Case c : {Case{"2\n3\nx5\n7\n", "Zeile 3: \"x5\" ist keine Zahl"},
                 Case{"2\n0\n5\n7\n", "Zeile 2: 0 ist keine Primzahl"},
                 Case{"3\n5\n7\n11\n", "Zeile 1: die erste Primzahl muss 2 sein"},
                 Case{"2\n3\n3\n7\n", "Zeile 3: 3 ist nicht groesser als der vorige Eintrag 3"},
                 Case{"2\n\n\n3\n2\n", "Zeile 5: 2 ist nicht groesser"},
                 Case{"2\n3\n5\n99999999999\n", "Zeile 4: \"99999999999\" ist groesser"}}) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", c.content);
    std::vector<std::uint32_t> primes(4);
    std::ostringstream console;
    ImportResult imported = import_primes(primes, 4, console);
    EXPECT_NE(imported.status.error.find(std::string("primzahlen.dat, ") + c.message),
              std::string::npos)
        << imported.status.error;
  }
}

}  // namespace
}  // namespace zorvek::testing
