// The line parsers of the import, each forced where the processor has it,
// against the plain one and against the values as written, on the sizes where
// vectors, windows and progress steps end; and the whole import with each.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "primes/byte_words.h"
#include "store/number_lines.h"
#include "tests/test_support.h"

namespace zorvek::testing {
namespace {

constexpr std::uint32_t kGuard = 0xDEADBEEF;

using LineParserTest =
    ForcedPathTest<LineParser, line_parser_supported, use_line_parser, fastest_line_parser>;

std::string lines_of(const std::vector<std::uint32_t>& values, const std::string& line_end) {
  std::string text;
  for (std::uint32_t v : values) text += std::to_string(v) + line_end;
  return text;
}

// A parse of text held in memory of exactly its size, so that a read past it
// is caught by the address sanitizer.
struct Parse {
  LinesTaken taken;
  std::uint32_t last;
  std::vector<std::uint32_t> out;  // room entries, then guards
};

Parse parse(LineParser parser, const std::string& text, std::uint32_t last, std::size_t room) {
  std::unique_ptr<char[]> exact(new char[text.size()]);
  std::copy(text.begin(), text.end(), exact.get());
  Parse result{{}, last, std::vector<std::uint32_t>(room + 16, kGuard)};
  result.taken =
      take_number_lines(parser, exact.get(), text.size(), result.last, result.out.data(), room);
  return result;
}

TEST_P(LineParserTest, TakesEveryLineOfEachShapeAndNeverMoreThanRoom) {
  // Blank lines after the last value: they stop the parsers and keep 80 bytes readable.
  const std::string after(80, '\n');
  // 72 values of each width from its first on, and 72 of 10 digits up to
  // 2^32 - 1; runs of 1 to 72 lines of them, the latter all ending with 2^32 - 1.
  struct Series {
    unsigned digits;
    std::vector<std::uint32_t> values;
    bool up_to_the_last;
  };
  std::vector<Series> all_series;
  for (unsigned digits = 1; digits <= 10; ++digits) {
    std::uint64_t low = 1;
    for (unsigned i = 1; i < digits; ++i) low *= 10;
    Series series{digits, {}, false};
    for (std::uint64_t v = low; series.values.size() < 72 && v < low * 10 && v <= UINT32_MAX;
         v += digits <= 2 ? 1 : v % 7919 + 1) {
      series.values.push_back(static_cast<std::uint32_t>(v));
    }
    all_series.push_back(series);
  }
  Series highest{10, {}, true};
  for (std::uint32_t i = 72; i-- > 0;) highest.values.push_back(UINT32_MAX - 9973 * i);
  all_series.push_back(highest);
  for (const Series& series : all_series) {
    const std::vector<std::uint32_t>& all = series.values;
    for (const std::string line_end : {"\n", "\r\n"}) {
      for (std::size_t count = 1; count <= all.size(); ++count) {
        std::vector<std::uint32_t> values(all.begin(), all.begin() + count);
        if (series.up_to_the_last) values.assign(all.end() - count, all.end());
        const std::string text = lines_of(values, line_end) + after;
        for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8},
                                 std::size_t{9}, count - 1, count, count + 1}) {
          Parse p = parse(GetParam(), text, 0, room);
          const std::size_t expected = std::min(count, room);
          ASSERT_EQ(p.taken.count, expected)
              << series.digits << " digits, " << count << " lines, room " << room << ", line end "
              << line_end.size() << (series.up_to_the_last ? ", up to 2^32 - 1" : "");
          EXPECT_EQ(p.taken.bytes, expected * (series.digits + line_end.size()));
          EXPECT_TRUE(std::equal(values.begin(), values.begin() + expected, p.out.begin()));
          EXPECT_EQ(p.last, expected > 0 ? values[expected - 1] : 0);
          EXPECT_EQ(std::count(p.out.begin() + expected, p.out.end(), kGuard),
                    static_cast<long>(p.out.size() - expected));
        }
      }
    }
  }
}

TEST_P(LineParserTest, StopsAtTheFirstLineThatIsNotAPlainNumberLine) {
  // 40 ascending lines of one shape; line k is replaced by a faulty one, for
  // every k, so that the fault falls on each place of a vector window.
  struct Shape {
    std::uint32_t last_value;  // the 40th line
    std::string line_end;
  };
  // Not a line end: after a CR it makes no CR LF.
  const std::string after(80, '#');
  for (const Shape& shape :
       {Shape{10000409, "\n"}, Shape{999999999, "\n"}, Shape{999999999, "\r\n"},
        Shape{4294967295u, "\n"}, Shape{4294967295u, "\r\n"}, Shape{3999999999u, "\n"}}) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 40; i-- > 0;) values.push_back(shape.last_value - 10 * i);
    const std::size_t digits = std::to_string(values[0]).size();
    const std::string& end = shape.line_end;
    // Each fault as its whole line, given the value before it.
    const std::vector<std::function<std::string(std::uint32_t)>> faults = {
        [&](std::uint32_t before) { return std::to_string(before) + end; },      // repeated
        [&](std::uint32_t before) { return std::to_string(before - 1) + end; },  // descending
        [&](std::uint32_t before) {  // a letter among the digits
          std::string line = std::to_string(before + 1);
          line[digits / 2] = 'x';
          return line + end;
        },
        [&](std::uint32_t before) { return std::to_string(before + 1) + "\r"; },  // CR, no LF
        [&](std::uint32_t before) { return std::to_string(before + 1) + "\r\r\n"; },
        [&](std::uint32_t before) { return std::to_string(before + 1) + " " + end; },
        [&](std::uint32_t before) { return std::to_string(before + 1) + " \n"; },  // no CR
        [&](std::uint32_t before) {  // a digit where a CR belongs
          return std::to_string(before + 1) + (end.size() == 2 ? "0\n" : "x\n");
        },
        [&](std::uint32_t before) {
          return std::string("+").append(std::to_string(before + 1)) + end;
        },
        [&](std::uint32_t) { return end; },  // empty
        [&](std::uint32_t) { return "4294967296" + end; },
        [&](std::uint32_t) { return "9999999999" + end; },
        [&](std::uint32_t) { return "10000000000" + end; },
        [&](std::uint32_t) { return "\r" + end; },
    };
    for (std::size_t f = 0; f < faults.size(); ++f) {
      for (std::size_t k = 0; k < values.size(); ++k) {
        const std::uint32_t start = values[0] - 1;
        std::string text;
        for (std::size_t i = 0; i < values.size(); ++i) {
          text +=
              i == k ? faults[f](i == 0 ? start : values[i - 1]) : std::to_string(values[i]) + end;
        }
        text += after;
        const std::string where = std::to_string(values.back()) + ", line end " +
                                  std::to_string(end.size()) + ", fault " + std::to_string(f) +
                                  " at " + std::to_string(k);
        Parse p = parse(GetParam(), text, start, values.size());
        Parse plain = parse(LineParser::kPlain, text, start, values.size());
        ASSERT_EQ(p.taken.count, k) << where;
        EXPECT_EQ(p.taken.bytes, (digits + end.size()) * k) << where;
        EXPECT_EQ(p.out, plain.out) << where;
        EXPECT_EQ(p.last, plain.last) << where;
        EXPECT_EQ(p.last, k > 0 ? values[k - 1] : start) << where;
      }
    }
  }
  // The line before may be far larger than any here, even above 2^31.
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = 10000019; values.size() < 40; v += 10) values.push_back(v);
  Parse above = parse(GetParam(), lines_of(values, "\n") + after, 3000000000u, values.size());
  EXPECT_EQ(above.taken.count, 0u);
}

TEST_P(LineParserTest, TakesLinesThatGrowByADigitAnywhereInAWindow) {
  // Ascending lines up to the last of one width and on with the next, the
  // change falling on every place of a window.
  const std::string after(80, '\n');
  for (const std::uint32_t first_longer : {10000000u, 100000000u, 1000000000u}) {
    for (const std::string line_end : {"\n", "\r\n"}) {
      for (std::uint32_t shorter = 1; shorter <= 14; ++shorter) {
        std::vector<std::uint32_t> values;
        for (std::uint32_t i = shorter; i > 0; --i) values.push_back(first_longer - 3 * i);
        for (std::uint32_t i = 0; i < 30; ++i) values.push_back(first_longer + 7 * i);
        const std::string text = lines_of(values, line_end);
        Parse p = parse(GetParam(), text + after, 0, values.size());
        ASSERT_EQ(p.taken.count, values.size()) << first_longer << ", " << shorter;
        EXPECT_EQ(p.taken.bytes, text.size());
        EXPECT_TRUE(std::equal(values.begin(), values.end(), p.out.begin()));
        EXPECT_EQ(p.last, values.back());
      }
    }
  }
}

TEST_P(LineParserTest, TakesALineOnlyWithTheReadAheadAfterItsStart) {
  // Lines of 8 and of 11 bytes: line i is taken when 16 bytes can be read from its start.
  for (const std::uint32_t first : {1000003u, 4000000001u}) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t v = first; values.size() < 100; v += 2) values.push_back(v);
    const std::string text = lines_of(values, "\n");
    const std::size_t stride = std::to_string(first).size() + 1;
    for (std::size_t cut = 0; cut <= 8 * 20; ++cut) {
      const std::string shorter = text.substr(0, text.size() - cut);
      Parse p = parse(GetParam(), shorter, 0, values.size());
      std::size_t readable = 0;
      while (readable < values.size() && stride * readable + kLineReadAhead <= shorter.size()) {
        ++readable;
      }
      EXPECT_EQ(p.taken.count, readable) << first << ", " << cut;
      EXPECT_EQ(p.taken.bytes, stride * readable) << first << ", " << cut;
    }
  }
}

// Lines of 11 digits are no number lines: none is taken, and the parser,
// given the text in a buffer of exactly its size, reads nothing past it
// (the sanitizer build would stop it), however the text is cut.
TEST_P(LineParserTest, ElevenDigitLinesAreNotTakenNorReadPast) {
  for (const char* line_end : {"\n", "\r\n"}) {
    std::string text;
    // Appended: GCC 12 warns falsely of a literal plus a string in 32-bit builds.
    for (int i = 0; i < 12; ++i)
      text.append("1234567890").append(std::to_string(i % 10)) += line_end;
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
      Parse p = parse(GetParam(), text.substr(0, text.size() - cut), 0, 12);
      EXPECT_EQ(p.taken.count, 0u) << cut;
      EXPECT_EQ(p.taken.bytes, 0u) << cut;
    }
  }
}

TEST_P(LineParserTest, ImportsListsOfEverySizeWithOrWithoutATail) {
  const std::vector<std::uint32_t> primes = sieve_primes(1000000);
  std::vector<std::uint32_t> sizes;
  for (std::uint32_t n = 1; n <= 220; ++n) sizes.push_back(n);
  for (std::uint32_t n : {1000u, 1023u, 78498u}) sizes.push_back(n);
  for (std::uint32_t n : sizes) {
    const std::vector<std::uint32_t> list(primes.begin(), primes.begin() + n);
    // Ascending lines that are no primes after the list, as a foreign tail.
    std::vector<std::uint32_t> tail;
    for (std::uint32_t v = list.back() + 1; tail.size() < 40; ++v) tail.push_back(v);
    for (const std::string line_end : {"\n", "\r\n"}) {
      for (bool with_tail : {false, true}) {
        ScratchDirectory dir;
        const std::string text = lines_of(list, line_end);
        write_file("primzahlen.dat", text + (with_tail ? lines_of(tail, line_end) : ""));
        // Capacity n: the tail is checked, but nothing is adopted.
        write_file("config.dat", std::to_string(n) + "\n" + std::to_string(n));
        LoadedFiles loaded = load_data_files();
        const std::string where = std::to_string(n) + (with_tail ? " with tail" : "") + ", " +
                                  std::to_string(line_end.size());
        // How many marks the user sees for a size is the whole run's to show.
        EXPECT_TRUE(loaded.import_ended) << where;
        ASSERT_TRUE(loaded.status.ok()) << where << ": " << loaded.said;
        EXPECT_EQ(loaded.list.prime_count, n) << where;
        EXPECT_EQ(loaded.list.last_prime, list.back()) << where;
        if (with_tail) {
          // The tail's first lines that are the next primes (after 2 comes 3)
          // lie beyond the capacity; from the first that is not, all is cut.
          std::size_t fine = 0;
          while (tail[fine] == primes[n + fine]) ++fine;
          const std::vector<std::uint32_t> cut(tail.begin() + static_cast<std::ptrdiff_t>(fine),
                                               tail.end());
          EXPECT_EQ(loaded.repairs.beyond, fine) << where;
          EXPECT_EQ(loaded.repairs.cut_bytes, lines_of(cut, line_end).size()) << where;
          EXPECT_TRUE(loaded.repairs.cut_stale) << where;
        }
      }
    }
  }
}

TEST_P(LineParserTest, EveryLayoutOfWhiteSpaceImportsTheSame) {
  const std::vector<std::uint32_t> expected = sieve_primes(200000);
  // Separators cycled through the entries, so that plain runs alternate with
  // everything the careful path has to handle.
  struct Layout {
    const char* name;
    std::vector<std::string> separators;
  };
  for (const Layout& layout :
       {Layout{"plain", {"\n"}}, Layout{"windows", {"\r\n"}},
        Layout{"mixed", {"\n", "\n", "\n", "\r\n", " ", "\n\n", "\t\n"}}, Layout{"spaces", {" "}},
        Layout{"runs", std::vector<std::string>(97, "\n")}}) {
    std::string text;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i % 1000 == 999 && layout.separators.size() > 1) text += "000";  // leading zeros
      text += std::to_string(expected[i]) + layout.separators[i % layout.separators.size()];
    }
    if (layout.separators.size() == 97) text += "\n\n";
    ScratchDirectory dir;
    write_file("primzahlen.dat", text);
    write_file("config.dat", std::to_string(expected.size()) + "\n4000000");
    LoadedFiles loaded = load_data_files();
    ASSERT_TRUE(loaded.status.ok()) << layout.name << ": " << loaded.said;
    EXPECT_EQ(loaded.list.prime_count, expected.size()) << layout.name;
    EXPECT_EQ(loaded.list.last_prime, expected.back()) << layout.name;
    EXPECT_EQ(loaded.notices, std::vector<std::string>{}) << layout.name;
    EXPECT_EQ(loaded.marks, 21u);
  }
}

TEST_P(LineParserTest, ErrorsInsideLongPlainRunsAreFoundAtTheirLine) {
  const std::vector<std::uint32_t> primes = sieve_primes(1299710);  // 100,000 of them
  std::string text = lines_of(primes, "\n");
  // Line 50001 repeats the line before it, or holds a letter.
  std::size_t line_start = 0;
  for (int line = 1; line < 50001; ++line) line_start = text.find('\n', line_start) + 1;
  std::size_t line_end = text.find('\n', line_start);
  std::size_t previous_start = text.rfind('\n', line_start - 2) + 1;
  std::string repeated = text.substr(previous_start, line_start - 1 - previous_start);
  std::string with_repeat = text;
  with_repeat.replace(line_start, line_end - line_start, repeated);
  std::string with_letter = text;
  with_letter[line_start + 2] = 'x';

  // An entry above 2^31 before a run of shorter lines of equal length.
  std::string above_2_to_31 = "2\n3000000000\n";
  for (std::uint32_t v = 10000000; v < 10099998; ++v) above_2_to_31 += std::to_string(v) + "\n";

  for (const auto& [content, message] :
       {std::pair{with_repeat, "Zeile 50001: " + repeated + " ist nicht groesser"},
        std::pair{with_letter, std::string("Zeile 50001: \"")},
        std::pair{above_2_to_31, std::string("Zeile 2: 3000000000 ist keine Primzahl")}}) {
    ScratchDirectory dir;
    write_file("primzahlen.dat", content);
    write_file("config.dat", "100000\n4000000");
    LoadedFiles loaded = load_data_files();
    EXPECT_NE(loaded.said.find(message), std::string::npos) << loaded.said;
  }
}

// The words the digit parsers and the sieve read hold their first byte
// lowest on either byte order: against the value written out, and against
// the machine's own load, which is byte-reversed on a big-endian processor.
TEST(ByteWords, TheFirstByteIsTheLowestOnEitherByteOrder) {
  struct Row {
    const char bytes[9];
    std::uint64_t word;
  };
  for (const Row& row : {Row{.bytes = "12345678", .word = 0x3837363534333231},
                         Row{.bytes = "4294967\n", .word = 0x0A37363934393234},
                         Row{.bytes = "\x80\1\2\3\4\5\6\xff", .word = 0xFF06050403020180}}) {
    EXPECT_EQ(load_low_first(row.bytes), row.word) << row.bytes;
    std::uint64_t native;
    std::memcpy(&native, row.bytes, sizeof native);
    EXPECT_EQ(native,
              std::endian::native == std::endian::little ? row.word : __builtin_bswap64(row.word))
        << row.bytes;
  }
  // Read from any address, not only a word's.
  const char text[] = "x12345678";
  EXPECT_EQ(load_low_first(text + 1), 0x3837363534333231u);
}

INSTANTIATE_TEST_SUITE_P(AllParsers, LineParserTest,
                         ::testing::Values(LineParser::kPlain, LineParser::kAvx512),
                         [](const ::testing::TestParamInfo<LineParser>& info) {
                           return info.param == LineParser::kPlain ? "plain" : "avx512";
                         });

}  // namespace
}  // namespace zorvek::testing
