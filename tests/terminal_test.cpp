// A run at a terminal: the progress line, and stopping a run from outside.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "platform/stop_request.h"
#include "tests/test_process.h"
#include "tests/test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace zorvek::testing {
namespace {

#if !defined(_WIN32)
constexpr std::uint32_t kCapacity = 4000000;

// Four primes stored, the first run's capacity: a run to the capacity lasts seconds.
void prepare_four_primes() {
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", native("4\n4000000"));
}

// What the terminal shows of text the program wrote, echoed keys included:
// the terminal turns each line feed into a carriage return and a line feed.
std::string as_shown(const std::string& text) {
  std::string bytes;
  for (char byte : text) bytes += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
  return without_durations(shown_screen(bytes));
}

// Types the answer once the question is shown, then Ctrl-C once stop_after
// appears after it, if given.
std::function<std::string(const std::string&)> answering(std::string answer,
                                                         std::string stop_after = "") {
  return [answer, stop_after, stage = 0](const std::string& shown) mutable -> std::string {
    if (stage == 0 && shown.find("(Stand: 4)") != std::string::npos) {
      ++stage;
      return answer;
    }
    if (stage == 1 && !stop_after.empty() &&
        shown.find(stop_after, shown.find("Rechne")) != std::string::npos) {
      ++stage;
      return "\x03";
    }
    return "";
  };
}

std::uint32_t stored_count() {
  return static_cast<std::uint32_t>(std::stoul(read_file("config.dat")));
}

// The closing a stopped run writes: the notice between "Rechne" and the summary.
std::string stopped_closing(std::uint32_t count) {
  std::string closing = run_closing(4, count);
  closing.insert(closing.find("Rechne\n") + 7,
                 native("Abgebrochen: die Liste enthaelt jetzt " + std::to_string(count) +
                        " Primzahlen, jede davon steht in primzahlen.dat.\n"));
  return closing;
}

TEST(Terminal, TheProgressLineMovesAndLeavesTheScreenOfTheDialogue) {
  ScratchDirectory dir;
  prepare_four_primes();
  TerminalRun run = run_on_terminal(dir.path(), answering("4000000\n"));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(as_shown(run.screen),
            as_shown(run_opening(".", 4) + "4000000\n" + run_closing(4, kCapacity)));
  EXPECT_TRUE(read_file("primzahlen.dat") == primes_text(kCapacity));

  // Each drawing in its format, with count, share and last prime that belong together.
  static const std::regex drawing(
      "\r  ([0-9]+) von 4000000 \\(([0-9]+) %\\), zuletzt ([0-9]+), [0-9]+(,[0-9])?"
      "( Tsd\\.| Mio\\.)?/s(, noch etwa [0-9]+ (s|min [0-9]+ s|h [0-9]+ min))? *\r");
  const std::vector<std::uint32_t> primes = sieve_primes(67867968);  // the first 4000000
  ASSERT_EQ(primes.size(), kCapacity);
  int drawings = 0;
  std::uint32_t previous = 0;
  for (std::sregex_iterator it(run.screen.begin(), run.screen.end(), drawing), end; it != end;
       ++it, ++drawings) {
    auto count = static_cast<std::uint32_t>(std::stoul((*it)[1]));
    ASSERT_GT(count, 4u);
    ASSERT_LE(count, kCapacity);
    EXPECT_GE(count, previous);
    EXPECT_EQ(std::stoul((*it)[2]), std::uint64_t{count} * 100 / kCapacity);
    EXPECT_EQ(std::stoul((*it)[3]), primes[count - 1]) << count;
    previous = count;
  }
  EXPECT_GT(drawings, 0) << "a run of seconds shows its progress";
  // The drawings end before the summary, and the line is blanked to the terminal's last column but
  // one.
  EXPECT_NE(run.screen.find("\r" + std::string(79, ' ') + "\r\r\n***"), std::string::npos);
}

TEST(Terminal, CtrlCEndsTheRunWithATrueCountFileANoticeAndTheSummary) {
  ScratchDirectory dir;
  prepare_four_primes();
  TerminalRun run = run_on_terminal(dir.path(), answering("4000000\n", " von 4000000 ("));
  EXPECT_EQ(run.exit_status, 130);
  std::uint32_t count = stored_count();
  EXPECT_GT(count, 4u);
  EXPECT_LT(count, kCapacity);
  EXPECT_EQ(read_file("config.dat"), native(std::to_string(count) + "\n4000000"));
  EXPECT_TRUE(read_file("primzahlen.dat") == primes_text(count));
  EXPECT_EQ(as_shown(run.screen),
            as_shown(run_opening(".", 4) + "4000000\n" + stopped_closing(count)));
}

TEST(Terminal, CtrlCAtTheQuestionLeavesTheFilesAsTheyWere) {
  ScratchDirectory dir;
  prepare_four_primes();
  TerminalRun run = run_on_terminal(dir.path(), answering("\x03"));
  EXPECT_EQ(run.exit_status, 128 + SIGINT);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(4));
  EXPECT_EQ(read_file("config.dat"), native("4\n4000000"));
  EXPECT_EQ(run.screen.find("Rechne"), std::string::npos);
}

// Output to a file: the same clean end, byte for byte, for each way of being stopped.
TEST(StopRequest, InterruptTerminateAndHangupEndTheRunCleanly) {
  for (int stop_signal : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchDirectory dir;
    prepare_four_primes();
    ZorvekRun run = start_zorvek(dir.path(), "", "output", "errors");
    send_input(run, "4000000\n");
    struct stat file {};
    while (!zorvek_ended(run) && (::stat("primzahlen.dat", &file) != 0 || file.st_size < 200000)) {
    }
    ::kill(static_cast<pid_t>(run.process), stop_signal);
    EXPECT_EQ(wait_for_zorvek(run, 300), 128 + stop_signal);
    std::uint32_t count = stored_count();
    EXPECT_LT(count, kCapacity) << stop_signal;
    EXPECT_TRUE(read_file("primzahlen.dat") == primes_text(count)) << stop_signal;
    EXPECT_EQ(without_durations(read_file("output")), run_opening(".", 4) + stopped_closing(count))
        << stop_signal;
    EXPECT_EQ(read_file("errors"), "") << stop_signal;
  }
}

TEST(StopRequest, TheFirstIsRecordedAndTheSecondEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        watch_for_stop_requests();
        std::raise(SIGTERM);
        if (stop_request().load() != 128 + SIGTERM) std::_Exit(3);
        std::raise(SIGINT);
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGINT), "");
}
#endif

}  // namespace
}  // namespace zorvek::testing
