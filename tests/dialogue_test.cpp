/*
 * Checks the dialogue's texts and input handling byte for byte. It covers the closing summary and
 * early-end lines, and the progress line's wording, units, rate and fitting into a given width. It
 * also covers the banner, the question for the target count, and the words for every failure. Each
 * test feeds fixed figures or an input stream to one function and compares what it wrote to an
 * ostringstream or a char buffer, and the rate test drives ProgressRate with time points it makes
 * up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "dialogue/banner.h"
#include "dialogue/failure_texts.h"
#include "dialogue/progress_line.h"
#include "dialogue/question.h"
#include "dialogue/run_summary.h"
#include "dialogue/system_texts.h"

namespace zorvek {
namespace {

// The row that opens every summary; only a summary under a minute closes with it as well.
const std::string kRow(45, '*');

// The cases show the two endings. Below 60 seconds come the duration in seconds, a blank line and
// the row; from 60 on come minutes and seconds, with nothing after. 62 * 60 + 5 = 3725 s stays
// minutes, 62 and 5, with no hours, and -3 s is printed as it is.
TEST(RunSummary, BothEndingsToTheByte) {
  struct Case {
    std::uint32_t prime_count;  // after the run, of 4 before it
    long long import_seconds;
    long long run_seconds;
    std::string last_lines;
  };
  for (const Case& c : {
           Case{10, 0, 0, "Dauer: 0 Sekunden.\n\n" + kRow},
           Case{10, 1, 59, "Dauer: 59 Sekunden.\n\n" + kRow},
           Case{10, 0, 60, "Dauer: 1 Minuten und 0 Sekunden."},
           Case{10, 0, 62 * 60 + 5, "Dauer: 62 Minuten und 5 Sekunden."},
           Case{10, 0, -3, "Dauer: -3 Sekunden.\n\n" + kRow},
           Case{4, 0, 0, "Dauer: 0 Sekunden.\n\n" + kRow},
       }) {
    std::ostringstream out;
    // The starts differ between import and run, so the text is checked to tell each span by its
    // own start and end.
    const std::chrono::seconds import_start(1000);
    const std::chrono::seconds run_start(2000);
    print_run_summary(out, 4, c.prime_count, import_start,
                      import_start + std::chrono::seconds(c.import_seconds), run_start,
                      run_start + std::chrono::seconds(c.run_seconds));
    // With 4 primes before the run, prime_count - 4 is the number made, and the case of 4 checks
    // "0 Primzahlen wurden erzeugt"; prime_count is unsigned and every case keeps it at 4 or more.
    EXPECT_EQ(out.str(), "\n" + kRow + "\n\nImport von 4 Primzahlen dauerte " +
                             std::to_string(c.import_seconds) + " Sekunden. \n" +
                             std::to_string(c.prime_count - 4) +
                             " Primzahlen wurden erzeugt.\nVon 4 bis " +
                             std::to_string(c.prime_count) + "\n" + c.last_lines);
  }
}

TEST(RunSummary, AnEarlyEndIsToldInOneLine) {
  struct Case {
    RunEnd end;
    std::string line;
  };
  // Reaching the target and failing add nothing; the other three ends each tell the count, here 8,
  // in one line.
  for (const Case& c :
       {Case{RunEnd::kTargetReached, ""}, Case{RunEnd::kFailed, ""},
        Case{RunEnd::kCapacityReached,
             "Kapazitaet erreicht: die Liste ist mit 8 Primzahlen voll; fuer mehr die Kapazitaet "
             "(zweite Zahl in config.dat) erhoehen.\n"},
        Case{RunEnd::kRangeExhausted,
             "Ende des 32-Bit-Bereichs erreicht: 4294967291 ist die groesste Primzahl unter 2^32, "
             "die Liste ist mit 8 Primzahlen vollstaendig.\n"},
        Case{RunEnd::kInterrupted,
             "Abgebrochen: die Liste enthaelt jetzt 8 Primzahlen, jede davon steht in "
             "primzahlen.dat.\n"}}) {
    std::ostringstream out;
    print_early_end(out, c.end, 8);
    EXPECT_EQ(out.str(), c.line);
  }
}

// The figures are count, target, last prime and primes per second. The share is cut, not rounded:
// 1834201 of 4000000 is 45.86 %, shown as 45. The time left is rounded up: 2165799 left at 1.7e6/s
// is 1.27 s, told as 2 s. A rate of 1000 is shown whole, 12345 already as 12,3 Tsd.
TEST(ProgressLine, TextInPlainGermanWithUnitsThatFitTheFigures) {
  struct Case {
    ProgressFigures figures;
    std::string text;
  };
  for (const Case& c : {
           // Hours drop the seconds: 203280217 left at 20000/s is about 10164 s, told as 2 h 49
           // min. A full list, like a rate of 0, leaves off the time left.
           Case{{1834201, 4000000, 29542291, 1.7e6},
                "  1834201 von 4000000 (45 %), zuletzt 29542291, 1,7 Mio./s, noch etwa 2 s"},
           Case{{5, 1000, 11, 850.4}, "  5 von 1000 (0 %), zuletzt 11, 850/s, noch etwa 2 s"},
           Case{{999, 1000, 7907, 12345},
                "  999 von 1000 (99 %), zuletzt 7907, 12,3 Tsd./s, "
                "noch etwa 1 s"},
           Case{{100, 700100, 541, 1000},
                "  100 von 700100 (0 %), zuletzt 541, 1000/s, "
                "noch etwa 11 min 40 s"},
           Case{{4, 203280221, 7, 20000},
                "  4 von 203280221 (0 %), zuletzt 7, 20,0 Tsd./s, "
                "noch etwa 2 h 49 min"},
           // No primes lately: no time left is guessed.
           Case{{10, 20, 29, 0}, "  10 von 20 (50 %), zuletzt 29, 0/s"},
           Case{{20, 20, 71, 5e6}, "  20 von 20 (100 %), zuletzt 71, 5,0 Mio./s"},
       }) {
    char line[200];
    std::size_t length = progress_text(line, c.figures);
    EXPECT_EQ(std::string(line, length), c.text);
  }
}

// The rate from the line's start: between the first two counts, then over
// the last twelve, never from a count not yet sampled. Counts every 250 ms
// that grow faster and faster (1000 + 500 i^2), so that each span has its
// own rate, on a machine up for hours (the steady clock counts from boot).
TEST(ProgressLine, RateFromTheFirstTwoCountsOnThenOverTheLastTwelve) {
  const auto boot = ProgressRate::Clock::time_point{} + std::chrono::hours(3);
  struct Case {
    std::uint32_t samples;
    double rate;  // 0: none known yet
  };
  // Counts are 1000 + 500 i^2 at (i + 1) * 250 ms. With 2 samples, 500 in 0.25 s is 2000/s, and
  // with 12, 60500 over 2.75 s is 22000/s. With 13 the window drops the first sample: 73000 - 1500
  // over 2.75 s is 26000/s. With 30, samples 18 to 29 give 258500 over 2.75 s, 94000/s.
  for (const Case& c : {Case{1, 0}, Case{2, 2000}, Case{3, 4000}, Case{12, 22000}, Case{13, 26000},
                        Case{30, 94000}}) {
    ProgressRate rate;
    // With one real sample after it the rate stays unknown, so this 0 never serves as the first
    // count of a span.
    rate.sample(boot, 0);  // the run has published no count yet
    for (std::uint32_t i = 0; i < c.samples; ++i) {
      rate.sample(boot + std::chrono::milliseconds(250) * (i + 1), 1000 + 500 * i * i);
    }
    ASSERT_EQ(rate.known(), c.rate > 0) << c.samples;
    if (rate.known()) {
      EXPECT_NEAR(rate.rate(), c.rate, 1e-6 * c.rate) << c.samples;
    }
  }
}

// Never longer than the room given, where a terminal would wrap it: whole
// fields are left off from the right, and a number is never cut.
TEST(ProgressLine, TextLeavesOffWholeFieldsFromTheRightToFitTheRoom) {
  struct Case {
    std::size_t room;
    std::string text;
  };
  // Each prefix is one case's expected text, and the rooms are each prefix's exact length and one
  // less: 21, 28, 46, 58 and 73. Room 20 gives nothing, since even the count does not fit.
  const std::string count = "  1834201 von 4000000";
  const std::string share = count + " (45 %)";
  const std::string last = share + ", zuletzt 29542291";
  const std::string rate = last + ", 1,7 Mio./s";
  const std::string left = rate + ", noch etwa 2 s";
  for (const Case& c : {Case{200, left}, Case{73, left}, Case{72, rate}, Case{58, rate},
                        Case{57, last}, Case{46, last}, Case{45, share}, Case{28, share},
                        Case{27, count}, Case{21, count}, Case{20, ""}, Case{0, ""}}) {
    char line[200];
    // The span hands progress_text only the first c.room bytes of the buffer, and it returns the
    // length it wrote there.
    std::size_t length =
        progress_text(std::span(line, c.room), {1834201, 4000000, 29542291, 1.7e6});
    EXPECT_EQ(std::string(line, length), c.text) << c.room;
  }
}

// In the single-byte form each line is 36 bytes: 34 rule bytes between two corners, or the
// 34-character title between two side bytes. With the flag set, each frame byte is replaced by a
// character written in UTF-8.
TEST(Banner, ThreeLinesOf36BytesOrTheirUtf8Form) {
  std::ostringstream plain;
  print_banner(plain, false);
  const std::string rule(34, '\xCD');
  std::string expected = "\xC9";
  expected.append(rule).append("\xBB\n\xBA ZORVEK-Primzahlengenerator V1.5  \xBA\n\xC8");
  expected.append(rule).append("\xBC\n");
  EXPECT_EQ(plain.str(), expected);

  std::string line;
  for (int i = 0; i < 34; ++i) line += "\u2550";
  std::ostringstream utf8;
  print_banner(utf8, true);
  EXPECT_EQ(utf8.str(), "\u2554" + line + "\u2557\n" +
                            "\u2551 ZORVEK-Primzahlengenerator V1.5  \u2551\n" + "\u255A" + line +
                            "\u255D\n");
}

TEST(Question, AcceptsOneNumberAndAsksAgainOtherwise) {
  // The current count passed in, 4, shows in the block, which is written once each time the
  // question is put.
  const std::string question = "\nWie weit soll gerechnet werden?\n(Stand: 4)\n";
  struct Case {
    std::string input;
    std::optional<std::uint32_t> answer;
    int questions;  // how often the question was shown
    int messages;   // error lines
  };
  for (const Case& c : {
           // Blank lines and space around the number are skipped without asking again, and a
           // missing final line feed is accepted. Signs, words, two numbers, exponents and values
           // past 4294967295 are refused, each with one error line and the question again: "+5",
           // "abc", "10 20" and "1e3", then 8, make 5 questions and 4 lines.
           Case{"10\n", 10, 1, 0},
           Case{"10", 10, 1, 0},
           Case{"\n\n  \t7 \r\n", 7, 1, 0},
           Case{"4294967295\n", 4294967295u, 1, 0},
           Case{"0\n", 0, 1, 0},
           Case{"-5\n12\n", 12, 2, 1},
           Case{"+5\nabc\n10 20\n1e3\n8\n", 8, 5, 4},
           Case{"4294967296\n3\n", 3, 2, 1},
           Case{"", std::nullopt, 1, 0},
           Case{"x\n\n", std::nullopt, 2, 1},
           // The longest line read whole, then one byte more, which is refused unread.
           Case{std::string(kLongestAnswerLine - 2, ' ') + "12\n", 12, 1, 0},
           Case{std::string(kLongestAnswerLine - 1, ' ') + "12\n", std::nullopt, 1, 0},
           Case{std::string(1 << 20, '\0'), std::nullopt, 1, 0},
       }) {
    std::istringstream in(c.input);
    std::ostringstream out;
    std::ostringstream errors;
    std::uint32_t target_count = 0;
    Status status = ask_target_count(in, out, errors, 4, target_count);
    EXPECT_EQ(status.ok(), c.answer.has_value()) << c.input;
    if (c.answer) {
      EXPECT_EQ(target_count, *c.answer) << c.input;
    } else if (c.input.size() > kLongestAnswerLine) {
      EXPECT_NE(failure_message(status).find("laenger als 256 Zeichen"), std::string::npos)
          << failure_message(status);
      // Refused after reading no more than the longest answer line and one byte.
      EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(kLongestAnswerLine + 1));
    } else {
      EXPECT_NE(failure_message(status).find("Eingabe endete"), std::string::npos)
          << failure_message(status);
    }
    std::string expected_out;
    for (int i = 0; i < c.questions; ++i) expected_out += question;
    EXPECT_EQ(out.str(), expected_out) << c.input;
    std::string error_text = errors.str();
    // One line feed per refusal: each refusal is told in exactly one line.
    EXPECT_EQ(std::count(error_text.begin(), error_text.end(), '\n'), c.messages) << c.input;
  }
}

// An answer that is refused is told in one line of its own, and the
// question comes again.
TEST(Question, ARefusedAnswerIsToldAsWhatItIs) {
  struct Case {
    const char* input;
    const char* told;
  };
  for (const Case& c : {
           Case{"abc\n",
                "Ungueltige Eingabe \"abc\": erwartet wird eine ganze Zahl von 0 bis "
                "4294967295, die Gesamtzahl der Primzahlen in der Liste.\n"},
           Case{"-5\n",
                "Ungueltige Eingabe \"-5\": erwartet wird eine ganze Zahl von 0 bis "
                "4294967295, die Gesamtzahl der Primzahlen in der Liste.\n"},
           Case{"4294967296\n",
                "Die Zahl \"4294967296\" ist zu gross: hoechstens 4294967295 "
                "(unter 2^32 gibt es nur 203280221 Primzahlen).\n"},
       }) {
    // A valid 7 follows the refused line, so the call succeeds and the error stream holds only the
    // refusal's text.
    std::istringstream in(std::string(c.input) + "7\n");
    std::ostringstream out;
    std::ostringstream errors;
    std::uint32_t target_count = 0;
    ASSERT_TRUE(ask_target_count(in, out, errors, 4, target_count).ok()) << c.input;
    EXPECT_EQ(target_count, 7u) << c.input;
    EXPECT_EQ(errors.str(), c.told) << c.input;
  }
}

// Every reason the system can give and every finding has words of its own:
// none falls back to the bare number or to "Fehler" alone.
TEST(FailureTexts, EveryReasonAndFindingIsWorded) {
  // Runs over Reason by its integer values from kNotFound up to, but not including, kOther, so
  // every enumerator between them is reached only while their values stay consecutive.
  for (int r = static_cast<int>(Reason::kNotFound); r < static_cast<int>(Reason::kOther); ++r) {
    const Status status = Status::system(static_cast<Reason>(r), Operation::kRead, "f.dat", 5);
    EXPECT_FALSE(reason_text(status).starts_with("Systemfehler")) << r;
  }
  // Only kOther falls back to the bare number, here 200.
  EXPECT_EQ(reason_text(Status::system(Reason::kOther, Operation::kRead, "f.dat", 200)),
            "Systemfehler 200");
  for (int f = static_cast<int>(Finding::kNotANumber);
       f <= static_cast<int>(Finding::kAnswerLineTooLong); ++f) {
    const auto finding = static_cast<Finding>(f);
    // Findings declared before kOneFileTwoNames go with kDamaged, the rest with kRefused, so the
    // split follows the enum's order.
    const Code code = finding < Finding::kOneFileTwoNames ? Code::kDamaged : Code::kRefused;
    const std::string said = failure_message(Status::found(code, {.finding = finding}));
    // More than 10 characters, so "Fehler" with little else fails.
    EXPECT_TRUE(said.starts_with("Fehler") && said.size() > 10) << f << ": " << said;
  }
  // The steps at which the system failed add its reason to words of their own.
  for (Finding step : {Finding::kOpeningDataFile, Finding::kLockingDirectory, Finding::kLockingList,
                       Finding::kCountNotReplaceable}) {
    // Each step wraps the same input/output error on config.dat; the message must still carry that
    // reason's own words.
    const Status status = Status::system(Reason::kIoError, Operation::kOpen, "config.dat")
                              .at_step(step, "config.dat");
    EXPECT_NE(failure_message(status).find("Ein-/Ausgabefehler"), std::string::npos)
        << static_cast<int>(step);
  }
}

}  // namespace
}  // namespace zorvek
