// A run at a terminal: the progress line, and stopping a run from outside.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/stop_request.h"
#include "tests/test_process.h"
#include "tests/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvek::testing {
namespace {

#if !defined(_WIN32)
// Stopping a run from outside is driven by signals and a terminal here; under
// Wine no console event reaches a run the tests start, so on Windows the
// console handler is checked on its own, in the last test of this file.
constexpr std::uint32_t kCapacity = 4000000;

// Four primes stored, the first run's capacity: a run to the capacity lasts seconds.
void prepare_four_primes() {
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", native("4\n4000000"));
}

std::uint32_t stored_count() {
  return static_cast<std::uint32_t>(std::stoul(read_file("config.dat")));
}

// The closing a stopped run writes: the notice between "Rechne" and the summary.
std::string stopped_closing(std::uint32_t count) {
  std::string closing = run_closing(4, count);
  closing.insert(closing.find(native("Rechne\n")) + native("Rechne\n").size(),
                 native("Abgebrochen: die Liste enthaelt jetzt " + std::to_string(count) +
                        " Primzahlen, jede davon steht in primzahlen.dat.\n"));
  return closing;
}

// Output to a file: the same clean end, byte for byte, for each way of being stopped.
TEST(StopRequest, EachWayOfStoppingEndsTheRunCleanly) {
  struct Case {
    int how;
    int exit_status;
  };
  for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    ScratchDirectory dir;
    prepare_four_primes();
    ZorvekRun run = start_zorvek(dir.path(), "", "output", "errors");
    send_input(run, native("4000000\n"));
    std::error_code error;
    while (!zorvek_ended(run) && std::filesystem::file_size("primzahlen.dat", error) < 200000) {
    }
    stop_zorvek(run, c.how);
    EXPECT_EQ(wait_for_zorvek(run, 300), c.exit_status) << c.how;
    EXPECT_EQ(run.end_signal, 0) << "the program ends by itself";
    std::uint32_t count = stored_count();
    EXPECT_LT(count, kCapacity) << c.how;
    EXPECT_EQ(read_file("config.dat"), native(std::to_string(count) + "\n4000000"));
    EXPECT_TRUE(read_file("primzahlen.dat") == primes_text(count)) << c.how;
    EXPECT_EQ(without_durations(read_file("output")), run_opening(".", 4) + stopped_closing(count))
        << c.how;
    EXPECT_EQ(read_file("errors"), "") << c.how;
  }
}

// What the terminal shows of text the program wrote, echoed keys included:
// the terminal turns each line feed into a carriage return and a line feed.
std::string as_shown(const std::string& text, std::size_t width = 0) {
  std::string bytes;
  for (char byte : text) bytes += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
  return shown_screen(without_durations(bytes), width);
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

TEST(Terminal, TheProgressLineMovesAndLeavesTheScreenOfTheDialogue) {
  ScratchDirectory dir;
  prepare_four_primes();
  TerminalRun run = run_on_terminal(dir.path(), answering("4000000\n"));
  EXPECT_EQ(run.end_signal, 0);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(as_shown(run.screen),
            as_shown(run_opening(".", 4) + "4000000\n" + run_closing(4, kCapacity)));
  EXPECT_TRUE(read_file("primzahlen.dat") == primes_text(kCapacity));

  // Each drawing in its format, with count, share and last prime that belong together,
  // from the line's start and back to it.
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

// On a narrow terminal, where the line is always cut and the notice wraps:
// the echoed ^C leaves no trace either.
TEST(Terminal, CtrlCEndsTheRunWithATrueCountFileANoticeAndTheSummary) {
  ScratchDirectory dir;
  prepare_four_primes();
  TerminalRun run = run_on_terminal(dir.path(), answering("4000000\n", " von 4000000 ("), 40);
  EXPECT_EQ(run.end_signal, 0) << "the program ends by itself";
  EXPECT_EQ(run.exit_status, 130);
  std::uint32_t count = stored_count();
  EXPECT_GT(count, 4u);
  EXPECT_LT(count, kCapacity);
  EXPECT_EQ(read_file("config.dat"), native(std::to_string(count) + "\n4000000"));
  EXPECT_TRUE(read_file("primzahlen.dat") == primes_text(count));
  EXPECT_EQ(as_shown(run.screen, 40),
            as_shown(run_opening(".", 4) + "4000000\n" + stopped_closing(count), 40));
  EXPECT_NE(run.screen.find("^C"), std::string::npos) << "the terminal echoed the key";
}

TEST(Terminal, CtrlCAtTheQuestionLeavesTheFilesAsTheyWere) {
  ScratchDirectory dir;
  prepare_four_primes();
  TerminalRun run = run_on_terminal(dir.path(), answering("\x03"));
  EXPECT_EQ(run.end_signal, SIGINT);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(4));
  EXPECT_EQ(read_file("config.dat"), native("4\n4000000"));
  EXPECT_EQ(run.screen.find("Rechne"), std::string::npos);
}

TEST(Terminal, ARunInTheBackgroundDrawsNoLineOverTheShell) {
  ScratchDirectory dir;
  prepare_four_primes();
  write_file("answer", "4000000\n");
  // A shell with job control gives the run a process group of its own, not
  // the terminal's foreground one; its output still goes to the terminal.
  write_file("background.sh", "set -m\n" + zorvek_command() + " <answer &\nwait $!\n");
  std::string command = "LC_ALL=C script -qfec 'sh background.sh' /dev/null </dev/null >screen";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::string screen = read_file("screen");
  EXPECT_NE(screen.find("Von 4 bis 4000000"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(" von 4000000 ("), std::string::npos) << "drawn from the background";
  EXPECT_EQ(read_file("config.dat"), native("4000000\n4000000"));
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

#if defined(_WIN32)
// A console of the process's own: the one Wine gives a process without a
// terminal takes no events. The standard handles stay where they were.
bool own_console() {
  const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE kept[3];
  for (int i = 0; i < 3; ++i) kept[i] = ::GetStdHandle(kinds[i]);
  ::FreeConsole();
  bool made = ::AllocConsole() != 0;
  for (int i = 0; i < 3; ++i) ::SetStdHandle(kinds[i], kept[i]);
  return made;
}

// Sends Ctrl-C to the console and waits until the handler, on a thread of its own, took it.
int after_ctrl_c(int before) {
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return -1;
  for (int i = 0; i < 500 && stop_request().load() == before; ++i) ::Sleep(10);
  return stop_request().load();
}

TEST(StopRequest, TheFirstConsoleCtrlCIsRecordedAndTheSecondEndsTheProcess) {
  EXPECT_EXIT(
      {
        if (!own_console()) std::_Exit(2);
        watch_for_stop_requests();
        if (after_ctrl_c(0) != 130) std::_Exit(3);
        after_ctrl_c(130);
        ::Sleep(5000);
        std::_Exit(4);
      },
      // The default handler ends the process: with STATUS_CONTROL_C_EXIT on
      // Windows, with 0 under Wine. Every way on in the block exits otherwise.
      [](int code) { return code == static_cast<int>(STATUS_CONTROL_C_EXIT) || code == 0; }, "");
}
#endif

}  // namespace
}  // namespace zorvek::testing
