// The store: the count file's text, the one scanner of the files' bytes,
// the owner of the two files, and the loading of the list with its proof.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dialogue/failure_texts.h"
#include "dialogue/notices.h"
#include "generation/generation_run.h"
#include "primes/prime_sieve.h"
#include "store/count_file.h"
#include "store/file_edges.h"
#include "store/list_files.h"
#include "store/list_loading.h"
#include "store/list_scanner.h"
#include "tests/data_file_states.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

// Each case's bytes go through decode_count_file and, only if that succeeds, parse_count_file. An
// accepted case must yield exactly its two numbers. A refused one must give a message that carries
// the config.dat prefix and the case's fragment.
TEST(CountFile, ReadsTwoNumbersInAnyEncodingAnEditorSavesOrNamesTheFault) {
  struct Case {
    std::string bytes;
    bool ok;
    std::uint32_t prime_count;
    std::uint32_t capacity;
    std::string said;  // in the message when not ok
  };
  // The length 14 is passed explicitly because the text holds NUL bytes, where a C string would
  // stop. It is the 2-byte mark FF FE, then "10", CR LF and "20" as six characters of two bytes
  // each, low byte first: 2 + 12 = 14. This must decode to 10 and 20.
  const std::string utf16le(
      "\xFF\xFE"
      "1\0"
      "0\0"
      "\r\0\n\0"
      "2\0"
      "0\0",
      14);
  // The big-endian counterpart puts the NUL before each character. The mark FE FF, then 7, a space
  // and 9 as three two-byte units, makes 2 + 6 = 8 bytes, read as 7 and 9.
  const std::string utf16be(
      "\xFE\xFF"
      "\0"
      "7"
      "\0 "
      "\0"
      "9",
      8);
  for (const Case& c : {
           // Accepted are: LF or CR LF line ends, blank lines before and after, a space as
           // separator, 203280221 (the number of primes below 2^32) with the largest 32-bit
           // capacity, a UTF-8 mark, both UTF-16 orders, and Ctrl-Z bytes (0x1A) at the very end.
           // A Ctrl-Z with text after it is refused.
           Case{"4\n4000000", true, 4, 4000000, ""},
           Case{"\n10\r\n20\r\n\n", true, 10, 20, ""},
           Case{"0 7", true, 0, 7, ""},
           Case{"203280221 4294967295", true, 203280221, 4294967295u, ""},
           Case{"\xEF\xBB\xBF"
                "4\r\n4000000",
                true, 4, 4000000, ""},
           Case{utf16le, true, 10, 20, ""},
           Case{utf16be, true, 7, 9, ""},
           Case{"4\r\n4000000\x1A", true, 4, 4000000, ""},
           Case{"4\r\n4000000\r\n\x1A\x1A", true, 4, 4000000, ""},
           Case{"4294967295 4294967295", false, 0, 0, "groesser als die Zahl der Primzahlen"},
           Case{"", false, 0, 0, "gefunden wurden 0"},
           Case{"4", false, 0, 0, "gefunden wurden 1"},
           Case{"4\nabc", false, 0, 0, "gefunden wurde \"abc\""},
           Case{"-4\n10", false, 0, 0, "gefunden wurde \"-4\""},
           Case{"4\n4294967296", false, 0, 0, "gefunden wurde \"4294967296\""},
           Case{"4\n10\n12", false, 0, 0, "gefunden wurde mehr: \"12\""},
           Case{"4\n0", false, 0, 0, "die Kapazitaet (zweite Zahl) ist 0"},
           Case{"11\n10", false, 0, 0, "die Kapazitaet 10 ist kleiner als die Anzahl 11"},
           Case{"4\x1A"
                "5",
                false, 0, 0, "gefunden wurde"},
           Case{std::string("\xFF\xFE"
                            "4\0\xE4\0",
                            6),
                false, 0, 0, "in UTF-16 LE gespeichert"},
           Case{std::string("1\0"
                            "0\0",
                            4),
                false, 0, 0, "Null-Bytes"},
       }) {
    // A fresh CountFile for each case, so no numbers from an earlier case carry over; only the
    // bytes are set before decoding.
    CountFile count;
    count.bytes = c.bytes;
    Status status = decode_count_file(count);
    if (status.ok()) status = parse_count_file(count);
    // The message is taken even on success, so that a mismatch in the check below prints what was
    // said.
    const std::string said = failure_message(status);
    EXPECT_EQ(status.ok(), c.ok) << c.bytes << ": " << said;
    if (c.ok) {
      EXPECT_EQ(count.prime_count, c.prime_count) << c.bytes;
      EXPECT_EQ(count.capacity, c.capacity) << c.bytes;
    } else {
      // Every refusal, whatever its fault, must name config.dat with this prefix.
      EXPECT_NE(said.find("Fehler in config.dat: "), std::string::npos);
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
  }
  // The written text is the count, a line end and the capacity, compared through native like every
  // file the program writes in these tests.
  EXPECT_EQ(count_file_text(17, 4000000), native("17\n4000000"));
}

// Every entry with its line: a line ends in LF, CR LF or a CR alone.
TEST(ListScanner, EntriesWithTheirLinesWhateverTheLineEnds) {
  // Each case lists the entry texts in order, the 1-based line each stands on, and whether the
  // last entry was followed by a line end.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
    std::vector<std::uint64_t> lines;
    bool last_complete;
  };
  for (const Case& c : {
           Case{"LF", "2\n3\n\n5\n", {"2", "3", "5"}, {1, 2, 4}, true},
           Case{"CR LF", "2\r\n3\r\n\r\n5\r\n", {"2", "3", "5"}, {1, 2, 4}, true},
           Case{"CR alone", "2\r3\r5\r9\r11\r", {"2", "3", "5", "9", "11"}, {1, 2, 3, 4, 5}, true},
           Case{
               "mixed", "2\r\n3\n5\r7\r\r\n11", {"2", "3", "5", "7", "11"}, {1, 2, 3, 4, 6}, false},
           Case{"blanks",
                "  2\r\n\n3\t5\v7\f11 \n13",
                {"2", "3", "5", "7", "11", "13"},
                {1, 3, 3, 3, 3, 4},
                false},
       }) {
    // Both sources are run with the same expectations: the scanner over the text in memory and
    // over the written file.
    for (bool in_memory : {false, true}) {
      ScratchDirectory dir;
      write_file("f", c.text);
      File file;
      ASSERT_TRUE(open_file("f", OpenMode::kRead, file).ok());
      ListScanner scanner;
      if (in_memory) {
        open_scanner(scanner, c.text);
      } else {
        // The file range is the whole text: from offset 0, c.text.size() bytes long.
        ASSERT_TRUE(open_scanner(scanner, file, 0, c.text.size()).ok());
      }
      std::vector<std::string> entries;
      std::vector<std::uint64_t> lines;
      Entry entry;
      bool complete = false;
      // found is set by next_entry before it is tested. A failing status also ends the loop,
      // leaving the entries gathered so far to fail the comparison.
      for (bool found = true; next_entry(scanner, entry, found).ok() && found;) {
        entries.emplace_back(entry.text);
        lines.push_back(entry.line);
        // Overwritten for every entry, so after the loop it tells only whether the last entry
        // ended its line.
        complete = entry.complete;
      }
      EXPECT_EQ(entries, c.entries) << c.name;
      EXPECT_EQ(lines, c.lines) << c.name;
      EXPECT_EQ(complete, c.last_complete) << c.name;
    }
  }
}

// The text of the first 200,000 primes is read twice, once entry by entry and once mostly through
// take_plain_lines. The text rebuilt from what was read must equal the file byte for byte.
TEST(ListScanner, EntriesAcrossBlockBoundariesStayWholeAndRunsAreTakenInBulk) {
  ScratchDirectory dir;
  const std::string text = primes_text(200000);
  write_file("f", text);
  File file;
  ASSERT_TRUE(open_file("f", OpenMode::kRead, file).ok());
  for (bool bulk : {false, true}) {
    ListScanner scanner;
    ASSERT_TRUE(open_scanner(scanner, file, 0, text.size()).ok());
    std::string joined;
    std::vector<std::uint32_t> values(1000);
    std::uint32_t previous = 0;
    Entry entry;
    for (bool found = true; found;) {
      if (bulk) {
        // take_plain_lines fills at most 1000 values and returns how many it took; previous is
        // passed the value of the last entry read singly.
        const std::size_t taken = take_plain_lines(scanner, values.data(), 1000, previous);
        // Each value taken in bulk is turned back into its decimal text and given kLineEnd, so it
        // joins the entries read singly in file order.
        for (std::size_t i = 0; i < taken; ++i) (joined += std::to_string(values[i])) += kLineEnd;
        // While bulk taking yields values, it is tried again; only when it returns zero does one
        // entry go through next_entry, which gets past what bulk taking would not take.
        if (taken > 0) continue;
      }
      ASSERT_TRUE(next_entry(scanner, entry, found).ok());
      if (!found) break;
      (joined += entry.text) += kLineEnd;
      // The value of the entry read singly becomes previous for the next bulk call.
      previous = static_cast<std::uint32_t>(std::stoul(std::string(entry.text)));
    }
    EXPECT_TRUE(joined == text) << bulk;  // 1.3 MB: no dump of the difference
    EXPECT_EQ(scanner.line, 200001u) << bulk;
  }
}

// A file's edges, as editors, DOS tools and an ended run leave them.
TEST(FileEdges, StartEndAndTornTail) {
  // A UTF-8 mark counts 3 bytes but still reads as plain text. EF BB alone is no mark. FF FE and
  // FE FF are 2-byte UTF-16 marks, even with nothing after them.
  struct Start {
    std::string_view bytes;
    TextEncoding encoding;
    std::size_t mark_bytes;
  };
  for (const Start& c : {Start{"", TextEncoding::kPlain, 0}, Start{"2\n3", TextEncoding::kPlain, 0},
                         Start{"\xEF\xBB\xBF"
                               "2",
                               TextEncoding::kPlain, 3},
                         Start{"\xEF\xBB", TextEncoding::kPlain, 0},
                         Start{"\xFF\xFE"
                               "2",
                               TextEncoding::kUtf16Le, 2},
                         Start{"\xFE\xFF", TextEncoding::kUtf16Be, 2}}) {
    const TextStart start = text_start(c.bytes);
    EXPECT_EQ(start.encoding, c.encoding) << c.bytes;
    EXPECT_EQ(start.mark_bytes, c.mark_bytes) << c.bytes;
  }
  // Plain text has no name (null); the UTF-16 forms have a readable one, as refusal messages use.
  EXPECT_EQ(encoding_name(TextEncoding::kPlain), nullptr);
  EXPECT_STREQ(encoding_name(TextEncoding::kUtf16Be), "UTF-16 BE");
  // Only Ctrl-Z bytes at the very end are counted: two after "7\n" give 2, and one before the text
  // gives 0.
  EXPECT_EQ(ctrl_z_at_end("7\n\x1A\x1A"), 2u);
  EXPECT_EQ(ctrl_z_at_end("\x1A"
                          "7\n"),
            0u);
  // Each system's rule on every system: after a lone carriage return only the line feed.
  for (std::string_view line_end : {std::string_view("\n"), std::string_view("\r\n")}) {
    // line_end_after gives what must be written after a file's last byte before appending. After
    // LF it is nothing. After a lone CR it is only LF, making CR LF. After any other byte it is
    // the whole line end passed in.
    EXPECT_EQ(line_end_after('\n', line_end), "");
    EXPECT_EQ(line_end_after('\r', line_end), "\n") << (line_end.size() == 2 ? "CR LF" : "LF");
    EXPECT_EQ(line_end_after('7', line_end), line_end);
  }

  // next_prime is the prime the list should go on with; the pieces are handed to take in the order
  // they were read.
  struct Tail {
    std::vector<std::string_view> pieces;  // as they are read
    std::uint32_t next_prime;
    bool torn;
  };
  using namespace std::string_view_literals;
  // Per these cases, a tail counts as torn when it is empty, a beginning of the next prime's
  // digits, those digits with CR but no LF, followed by NULs, or NULs alone. A tail ending in LF,
  // other digits, a NUL between digits, too many digits, or "1" before 0 does not.
  for (const Tail& c :
       {Tail{{}, 11, true}, Tail{{"1"}, 11, true}, Tail{{"1", "1"}, 11, true},
        Tail{{"11\r"}, 11, true}, Tail{{"11", "\0\0"sv}, 11, true}, Tail{{"\0\0\0"sv}, 0, true},
        Tail{{"11\n"}, 11, false}, Tail{{"12"}, 11, false},
        Tail{{"1\0"
              "1"sv},
             11,
             false},
        Tail{{"111"}, 11, false}, Tail{{"1"}, 0, false}}) {
    TornTail tail(c.next_prime);
    std::string joined;
    for (std::string_view piece : c.pieces) {
      // The cast drops take's result; only the verdict after all pieces is checked.
      static_cast<void>(tail.take(piece));
      joined += piece;
    }
    EXPECT_EQ(tail.is_torn(), c.torn) << '"' << joined << "\" before " << c.next_prime;
  }
}

// What the files hold beyond anything a run or an editor leaves is refused
// at the opening, naming the file, and nothing is changed.
TEST(ListFiles, FilesNoRunOrEditorLeavesAreRefusedAtTheOpening) {
  struct Case {
    const char* name;
    std::string primes;
    std::string count;
    bool opens;
    const char* said;  // in the message, when refused
  };
  // "4\n4000000" padded with spaces to exactly 65536 bytes, so the limit checked is the size
  // alone. 65536 bytes open; one more space (65537) is refused as too large.
  std::string padded_count = "4\n4000000";
  padded_count.resize(64 * 1024, ' ');
  const Case cases[] = {
      {.name = "count file of 64 KiB",
       .primes = primes_text(4),
       .count = padded_count,
       .opens = true,
       .said = ""},
      {.name = "count file past 64 KiB",
       .primes = primes_text(4),
       .count = padded_count + " ",
       .opens = false,
       .said = "Fehler in config.dat: die Datei ist zu gross"},
      {.name = "primes file in UTF-16 BE",
       .primes = std::string("\xFE\xFF\0"
                             "2\0\n",
                             6),
       .count = "1\n10",
       .opens = false,
       .said = "Fehler: primzahlen.dat ist in UTF-16 gespeichert; bitte im Editor als ANSI oder "
               "UTF-8 speichern. Es wurde nichts veraendert."},
      {.name = "primes file in UTF-16 LE",
       .primes = std::string("\xFF\xFE"
                             "2\0\n\0",
                             6),
       .count = "1\n10",
       .opens = false,
       .said = "primzahlen.dat ist in UTF-16 gespeichert"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", c.primes);
    write_file("config.dat", c.count);
    {
      ListFiles files;
      const Status status = open_list_files(files);
      const std::string said = failure_message(status);
      EXPECT_EQ(status.ok(), c.opens) << c.name << ": " << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
      if (c.opens) {
        EXPECT_EQ(files.count.prime_count, 4u) << c.name;
      }
    }
    // Whether opened or refused, neither file's bytes may differ from what was written.
    EXPECT_TRUE(read_file("primzahlen.dat") == c.primes) << c.name;
    EXPECT_TRUE(read_file("config.dat") == c.count) << c.name;
  }
}

// A first run only where no list can be lost; otherwise nothing is changed.
TEST(ListFiles, AFirstRunOnlyWhereNoListCanBeLost) {
  // kCreated means a fresh list of the first 4 primes with count "4\n4000000" is made. kOpened
  // means the existing files are taken. kRefused means opening fails.
  struct Case {
    const char* primes;  // nullptr: no primes file
    const char* count;   // nullptr: no count file
    enum { kCreated, kOpened, kRefused } outcome;
  };
  // A missing list is created beside no count file, a count of 0 or "x", but refused beside
  // "9\n9". An entry-less list is created beside a count of 0 or none, and refused beside "9\n9"
  // or "x". "abc" still opens as a list.
  for (Case c :
       {Case{nullptr, nullptr, Case::kCreated}, Case{nullptr, "0\n50", Case::kCreated},
        Case{nullptr, "x", Case::kCreated}, Case{"", nullptr, Case::kCreated},
        Case{" \n\r\n", "0\n50", Case::kCreated}, Case{"\xEF\xBB\xBF\n", nullptr, Case::kCreated},
        Case{"\x1A", nullptr, Case::kCreated}, Case{nullptr, "9\n9", Case::kRefused},
        Case{"", "9\n9", Case::kRefused}, Case{"\n", "x", Case::kRefused},
        Case{"2\n3\n", "9\n9", Case::kOpened}, Case{"abc", "9\n9", Case::kOpened}}) {
    ScratchDirectory dir;
    if (c.primes) write_file("primzahlen.dat", c.primes);
    if (c.count) write_file("config.dat", c.count);
    // Only for the failure messages.
    const std::string name = c.primes ? std::string("\"") + c.primes + "\"" : "missing";
    {
      ListFiles files;
      Status status = open_list_files(files);
      EXPECT_EQ(status.ok(), c.outcome != Case::kRefused)
          << name << ": " << failure_message(status);
      // files.created tells whether this opening made the files itself.
      EXPECT_EQ(files.created, c.outcome == Case::kCreated) << name;
    }
    if (c.outcome == Case::kCreated) {
      EXPECT_EQ(read_file("primzahlen.dat"), primes_text(4)) << name;
      EXPECT_EQ(read_file("config.dat"), native("4\n4000000")) << name;
    } else {
      EXPECT_EQ(file_exists("primzahlen.dat"), c.primes != nullptr) << name;
      if (c.primes) {
        EXPECT_EQ(read_file("primzahlen.dat"), c.primes) << name;
      }
      EXPECT_EQ(read_file("config.dat"), c.count) << name;
    }
    // No scratch file is left beside the files.
    const bool created = c.outcome == Case::kCreated;
    // Each term is a bool added as 0 or 1. A first run from nothing expects 2, and a refused case
    // with only config.dat expects 1. Any scratch file left behind raises the count past these.
    const long files = (c.primes != nullptr || created) + (c.count != nullptr || created);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              files)
        << name;
  }
}

// The next prime never runs into the last line, whatever that ends in.
TEST(ListFiles, AppendingCompletesTheLastLineFirst) {
  // after is the file once 11 and 13 are appended.
  struct Case {
    std::string before;
    std::string after;  // once 11 and 13 are appended
  };
  // With a final LF, the primes follow at once. Without one, a line end comes first. After a lone
  // CR only LF is added, completing CR LF. After a trailing space a whole line end is added.
  // Existing bytes stay as they were.
  for (const Case& c : {Case{"2\n3\n5\n7\n", "2\n3\n5\n7\n" + native("11\n13\n")},
                        Case{"2\n3\n5\n7", "2\n3\n5\n7" + native("\n11\n13\n")},
                        Case{"2\r\n3\r\n5\r\n7\r", "2\r\n3\r\n5\r\n7\r\n" + native("11\n13\n")},
                        Case{"2\n3\n5\n7 ", "2\n3\n5\n7 " + native("\n11\n13\n")}}) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", c.before);
    write_file("config.dat", "4\n4000000");
    {
      ListFiles files;
      ASSERT_TRUE(open_list_files(files).ok());
      ASSERT_TRUE(append_prime(files, 11).ok());
      ASSERT_TRUE(append_prime(files, 13).ok());
      // The new count 6 is the 4 primes read plus the 2 appended; the capacity is kept.
      ASSERT_TRUE(save_count_file(files, 6, 4000000).ok());
      ASSERT_TRUE(close_list_files(files).ok());
    }
    EXPECT_EQ(read_file("primzahlen.dat"), c.after);
    EXPECT_EQ(read_file("config.dat"), native("6\n4000000"));
  }
}

// Each state the files can be found in, loaded on two threads and on one:
// a state no run leaves is refused with its whole message and the files
// unchanged; any other is taken as a whole notice lines tell, and loaded
// again it is the same list with nothing left to repair.
TEST(LoadList, EachStateOfTheFilesIsRepairedOnceOrRefusedUnchanged) {
  // Each unsound state must fail on both paths with exactly its message, and its files must stay
  // byte for byte as written.
  for (const UnsoundState& state : unsound_states()) {
    for (bool in_parallel : {true, false}) {
      ScratchDirectory dir;
      write_data_files(state.files);
      LoadedFiles loaded = load_data_files(in_parallel);
      EXPECT_FALSE(loaded.status.ok()) << state.name;
      EXPECT_EQ(loaded.said, state.error) << state.name;
      EXPECT_TRUE(same_data_files(read_data_files(), state.files)) << state.name;
    }
  }
  for (const RepairableState& state : repairable_states()) {
    // A first run is no list to load.
    if (!state.files.count && state.told.find("config.dat fehlte") == std::string::npos) continue;
    ScratchDirectory dir;
    write_data_files(state.files);
    LoadedFiles loaded = load_data_files(true);
    ASSERT_TRUE(loaded.status.ok()) << state.name << ": " << loaded.said;
    // Only states whose expected text is notices are compared; each notice is rebuilt as "Hinweis:
    // " + notice + ".\n".
    if (state.told.starts_with("Hinweis: ")) {
      std::string told;
      for (const std::string& notice : loaded.notices) told += "Hinweis: " + notice + ".\n";
      EXPECT_EQ(told, state.told) << state.name;
    }
    // The files after the repair, so the second load can be shown to change nothing.
    const DataFiles repaired = read_data_files();
    // The second load, on one thread, must give the same count and last prime, record no repair,
    // and leave the files unchanged.
    LoadedFiles again = load_data_files(false);
    ASSERT_TRUE(again.status.ok()) << state.name << ": " << again.said;
    EXPECT_EQ(again.list.prime_count, loaded.list.prime_count) << state.name;
    EXPECT_EQ(again.list.last_prime, loaded.list.last_prime) << state.name;
    EXPECT_FALSE(again.repairs.any()) << state.name;
    EXPECT_TRUE(same_data_files(read_data_files(), repaired)) << state.name;
  }
}

// The proof names the first entry that is not the prime at its place, at the
// places where the sieve's parts and the chunks of primes made ahead begin and
// end, on either thread.
TEST(LoadList, TheProofNamesTheFirstEntryThatIsNotThePrimeAtItsPlace) {
  // Enough primes to reach well past the sieve's first long part.
  const std::vector<std::uint32_t> primes = sieve_primes(5000000);  // 348,513 primes
  const std::uint64_t segment_end = 30 * kSieveLongestPartBytes;
  std::size_t last_below = 0;  // the last prime of the first long part
  while (primes[last_below + 1] < segment_end) ++last_below;

  // first takes the leading primes; without drops one of them; with puts another value in one
  // place.
  auto first = [&](std::size_t count) {
    return std::vector<std::uint32_t>(primes.begin(), primes.begin() + count);
  };
  auto without = [&](std::size_t count, std::size_t left_out) {
    std::vector<std::uint32_t> list = first(count);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(left_out));
    return list;
  };
  auto with = [&](std::size_t count, std::size_t at, std::uint32_t value) {
    std::vector<std::uint32_t> list = first(count);
    list[at] = value;
    return list;
  };
  struct Case {
    const char* name;
    std::vector<std::uint32_t> list;
    std::size_t index;
    std::string fault;  // empty: proven
  };
  // The first prime at or past segment_end.
  const std::string at_end = std::to_string(primes[last_below + 1]);
  for (const Case& c : {
           // index is the 0-based entry expected to be named; the message gives it as line index +
           // 1, since each value is written on its own line. 4294967291 is the largest prime below
           // 2^32, and the proof names the first gap, 5 before it.
           Case{"2", {2}, 0, ""},
           Case{"2 3 5 7", {2, 3, 5, 7}, 0, ""},
           Case{"the first 100,000", first(100000), 0, ""},
           Case{"up to the end of a segment", first(last_below + 1), 0, ""},
           Case{"one past the end of a segment", first(last_below + 2), 0, ""},
           Case{"4 for 3", {2, 4}, 1, "4 ist keine Primzahl, erwartet wurde 3"},
           Case{"13 left out", {2, 3, 5, 7, 11, 17}, 5, "die Primzahl 13 fehlt vor 17"},
           Case{"9 last", {2, 3, 5, 7, 9}, 4, "9 ist keine Primzahl, erwartet wurde 11"},
           Case{"49 last",
                {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 49},
                15,
                "49 ist keine Primzahl, erwartet wurde 53"},
           Case{"past the last prime below 2^32",
                {2, 3, 4294967291u, 4294967295u},
                2,
                "die Primzahl 5 fehlt vor 4294967291"},
           Case{"the last of a segment left out", without(last_below + 3, last_below), last_below,
                "die Primzahl " + std::to_string(primes[last_below]) + " fehlt vor " + at_end},
           Case{"the first of a segment left out", without(last_below + 3, last_below + 1),
                last_below + 1,
                "die Primzahl " + at_end + " fehlt vor " + std::to_string(primes[last_below + 2])},
           Case{"a composite after the last of a segment",
                with(last_below + 2, last_below + 1, static_cast<std::uint32_t>(segment_end + 1)),
                last_below + 1,
                std::to_string(segment_end + 1) + " ist keine Primzahl, erwartet wurde " + at_end},
           Case{"a fault in the last of many parts", with(290000, 289990, primes[289990] + 2),
                289990,
                std::to_string(primes[289990] + 2) + " ist keine Primzahl, erwartet wurde " +
                    std::to_string(primes[289990])},
           // The chunks of primes made ahead grow 64, 128, ... to 65536: the 64th and 65th
           // prime lie on either side of the first border.
           Case{"the last prime of the first chunk raised", with(100, 63, primes[63] + 1), 63,
                std::to_string(primes[63] + 1) + " ist keine Primzahl, erwartet wurde " +
                    std::to_string(primes[63])},
           Case{"the first prime of the second chunk left out", without(200, 64), 64,
                "die Primzahl " + std::to_string(primes[64]) + " fehlt vor " +
                    std::to_string(primes[65])},
       }) {
    ScratchDirectory dir;
    std::string text;
    for (std::uint32_t value : c.list) text += std::to_string(value) + "\n";
    write_file("primzahlen.dat", text);
    // The count file gives the list's exact size, so the count cannot be at fault, only the proof.
    write_file("config.dat", std::to_string(c.list.size()) + "\n4000000");
    for (bool in_parallel : {true, false}) {
      LoadedFiles loaded = load_data_files(in_parallel);
      // An empty fault expects nothing said at all.
      const std::string expected =
          c.fault.empty()
              ? ""
              : "Fehler in primzahlen.dat, Zeile " + std::to_string(c.index + 1) + ": " + c.fault;
      EXPECT_EQ(loaded.said, expected) << c.name << ", " << in_parallel;
      if (c.fault.empty()) {
        EXPECT_EQ(loaded.list.prime_count, c.list.size()) << c.name;
        EXPECT_EQ(loaded.list.last_prime, c.list.back()) << c.name;
      }
    }
  }
}

// Another program that ignores the lock cuts the list short while it is being
// read: the import ends where the bytes end, the count file is set to the
// whole lines left, as for any count above the entries, and the next prime
// is written right after them.
TEST(LoadList, AListCutShortWhileItIsReadGoesOnFromTheLinesLeft) {
  for (bool in_parallel : {true, false}) {
    ScratchDirectory dir;
    const std::string all = primes_text(400000);
    write_data_files({.primes = all, .count = "400000\n4000000"});
    ListFiles files;
    ASSERT_TRUE(open_list_files(files).ok());
    bool cut = false;
    // The listener cuts the list to half its bytes at the first kMark only; cut keeps later marks
    // from cutting again.
    const ImportListener cut_at_the_first_mark = [&cut, &all](ImportEvent event) {
      if (event == ImportEvent::kMark && !cut) {
        std::filesystem::resize_file("primzahlen.dat", all.size() / 2);
        cut = true;
      }
    };
    PrimeList list;
    Repairs repairs;
    const Status status = load_list(files, cut_at_the_first_mark, list, repairs, in_parallel);
    // Shows that a kMark event came at all, so the cut really happened during the load.
    ASSERT_TRUE(cut);
    // What the file holds now: the primes in its whole lines, a torn one cut.
    const std::string left = all.substr(0, all.rfind('\n', all.size() / 2 - 1) + 1);
    // One prime per whole line left.
    const auto held = static_cast<std::uint32_t>(std::count(left.begin(), left.end(), '\n'));
    ASSERT_TRUE(status.ok()) << in_parallel << ": " << failure_message(status);
    const std::vector<std::string> notices = repair_notices(repairs, list);
    ASSERT_FALSE(notices.empty()) << in_parallel;
    // The first notice must set config.dat's 400000 against the lines held and say the run goes on
    // from them.
    EXPECT_TRUE(notices.front().starts_with(
        "config.dat nannte 400000 Primzahlen, primzahlen.dat "
        "enthaelt nur " +
        std::to_string(held) + "; es geht mit " + std::to_string(held) + " weiter"))
        << notices.front();
    EXPECT_EQ(list.prime_count, held) << in_parallel;
    EXPECT_EQ(read_file("config.dat"), native(std::to_string(held) + "\n4000000"));
    // The next primes follow right after the last whole line, not where the file used to end.
    const RunResult run = extend_primes(list, held + 10, files);
    EXPECT_EQ(run.end, RunEnd::kTargetReached);
    ASSERT_TRUE(close_list_files(files).ok());
    EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), primes_text(held + 10))) << in_parallel;
  }
}

}  // namespace
}  // namespace zorvek::testing
