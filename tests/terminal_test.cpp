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
constexpr std::uint32_t kCapacity = 8000000;

// Four primes stored and twice the first run's capacity: a run to it lasts
// seconds, long enough for the line to be drawn several times and for a
// Ctrl-C typed once it shows to come before the end.
void prepare_four_primes() {
  write_file("primzahlen.dat", primes_text(4));
  write_file("config.dat", native("4\n8000000"));
}

std::uint32_t stored_count() {
  return static_cast<std::uint32_t>(std::stoul(read_file("config.dat")));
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
    send_input(run, native("8000000\n"));
    std::error_code error;
    while (!zorvek_ended(run) && std::filesystem::file_size("primzahlen.dat", error) < 200000) {
    }
    stop_zorvek(run, c.how);
    EXPECT_EQ(wait_for_zorvek(run, 300), c.exit_status) << c.how;
    EXPECT_EQ(run.end_signal, 0) << "the program ends by itself";
    std::uint32_t count = stored_count();
    EXPECT_LT(count, kCapacity) << c.how;
    EXPECT_EQ(read_file("config.dat"), native(std::to_string(count) + "\n8000000"));
    EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), primes_text(count))) << c.how;
    EXPECT_EQ(without_durations(read_file("output")),
              run_opening(".", 4) + stopped_closing(4, count))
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
  TerminalRun run = run_on_terminal(dir.path(), answering("8000000\n"));
  EXPECT_EQ(run.end_signal, 0);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(as_shown(run.screen),
            as_shown(run_opening(".", 4) + "8000000\n" + run_closing(4, kCapacity)));
  EXPECT_TRUE(read_file("primzahlen.dat") == primes_text(kCapacity));

  // Each drawing in its format, with count, share and last prime that belong together,
  // from the line's start and back to it.
  static const std::regex drawing(
      "\r  ([0-9]+) von 8000000 \\(([0-9]+) %\\), zuletzt ([0-9]+), [0-9]+(,[0-9])?"
      "( Tsd\\.| Mio\\.)?/s(, noch etwa [0-9]+ (s|min [0-9]+ s|h [0-9]+ min))? *\r");
  const std::vector<std::uint32_t> primes = sieve_primes(141650940);  // the first 8000000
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

// The drawings between the run texts and the summary, as the fields each shows
// (0 for a blanking), after checking that every drawing stays off the
// terminal's last column and shows only whole fields whose figures belong
// together: count, share and last prime.
std::vector<std::size_t> drawn_fields(const std::string& screen, std::size_t columns,
                                      const std::vector<std::uint32_t>& primes) {
  static const std::regex fields(
      "  ([0-9]+) von 8000000( \\(([0-9]+) %\\)(, zuletzt ([0-9]+)(, [0-9]+(,[0-9])?"
      "( Tsd\\.| Mio\\.)?/s(, noch etwa [0-9]+ (s|min [0-9]+ s|h [0-9]+ min))?)?)?)? *");
  std::vector<std::size_t> shown;
  std::size_t from = screen.find("Rechne\r\n");
  std::size_t to = screen.find("\r\n***", from);
  if (from == std::string::npos || to == std::string::npos) {
    ADD_FAILURE() << "no run texts and summary";
    return shown;
  }
  std::string between = screen.substr(from + 8, to - from - 8);
  std::size_t start = 0;
  for (std::size_t end; (end = between.find('\r', start)) != std::string::npos; start = end + 1) {
    std::string drawing = between.substr(start, end - start);
    if (drawing.empty()) continue;
    EXPECT_LT(drawing.size(), columns) << drawing;
    if (drawing.find_first_not_of(' ') == std::string::npos) {
      shown.push_back(0);
      continue;
    }
    std::smatch match;
    if (!std::regex_match(drawing, match, fields)) {
      ADD_FAILURE() << "not whole fields: \"" << drawing << "\"";
      continue;
    }
    auto count = static_cast<std::uint32_t>(std::stoul(match[1]));
    EXPECT_GT(count, 4u);
    EXPECT_LE(count, kCapacity);
    if (match[3].matched) {
      EXPECT_EQ(std::stoul(match[3]), std::uint64_t{count} * 100 / kCapacity);
    }
    if (match[5].matched) {
      EXPECT_EQ(std::stoul(match[5]), primes[count - 1]) << count;
    }
    shown.push_back(1 + match[2].matched + match[4].matched + match[6].matched + match[9].matched);
  }
  EXPECT_EQ(start, between.size()) << "each drawing ends at the line's start";
  return shown;
}

// Where the room is short, whole fields are left off from the right: at 50
// columns the rate and the time left; at 20 even the count, which needs 21
// columns ("  1834201 von 8000000"), so that nothing is drawn at all.
TEST(Terminal, ANarrowTerminalShowsWholeFieldsOrNothing) {
  struct Case {
    std::uint16_t columns;
    std::size_t fields;
  };
  const std::vector<std::uint32_t> primes = sieve_primes(141650940);  // the first 8000000
  ASSERT_EQ(primes.size(), kCapacity);
  for (const Case& c : {Case{50, 3}, Case{20, 0}}) {
    ScratchDirectory dir;
    prepare_four_primes();
    TerminalRun run = run_on_terminal(dir.path(), answering("8000000\n"), c.columns);
    EXPECT_EQ(run.exit_status, 0) << c.columns;
    EXPECT_EQ(as_shown(run.screen, c.columns),
              as_shown(run_opening(".", 4) + "8000000\n" + run_closing(4, kCapacity), c.columns));
    std::vector<std::size_t> shown = drawn_fields(run.screen, c.columns, primes);
    if (c.fields == 0) {
      EXPECT_TRUE(shown.empty()) << c.columns << " columns: nothing drawn, nothing blanked";
    } else {
      if (shown.size() < 2 || shown.back() != 0) {
        ADD_FAILURE() << c.columns << " columns: drawings, then the blanking";
        continue;
      }
      shown.pop_back();
      for (std::size_t fields : shown) EXPECT_EQ(fields, c.fields) << c.columns;
    }
  }
}

// On a narrow terminal, where the line is always cut and the notice wraps:
// the echoed ^C leaves no trace either.
TEST(Terminal, CtrlCEndsTheRunWithATrueCountFileANoticeAndTheSummary) {
  ScratchDirectory dir;
  prepare_four_primes();
  TerminalRun run = run_on_terminal(dir.path(), answering("8000000\n", " von 8000000 ("), 40);
  EXPECT_EQ(run.end_signal, 0) << "the program ends by itself";
  EXPECT_EQ(run.exit_status, 130);
  std::uint32_t count = stored_count();
  EXPECT_GT(count, 4u);
  EXPECT_LT(count, kCapacity);
  EXPECT_EQ(read_file("config.dat"), native(std::to_string(count) + "\n8000000"));
  EXPECT_TRUE(same_lines(read_file("primzahlen.dat"), primes_text(count)));
  EXPECT_EQ(as_shown(run.screen, 40),
            as_shown(run_opening(".", 4) + "8000000\n" + stopped_closing(4, count), 40));
  EXPECT_NE(run.screen.find("^C"), std::string::npos) << "the terminal echoed the key";
}

TEST(Terminal, CtrlCAtTheQuestionLeavesTheFilesAsTheyWere) {
  ScratchDirectory dir;
  prepare_four_primes();
  TerminalRun run = run_on_terminal(dir.path(), answering("\x03"));
  EXPECT_EQ(run.end_signal, SIGINT);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(4));
  EXPECT_EQ(read_file("config.dat"), native("4\n8000000"));
  EXPECT_EQ(run.screen.find("Rechne"), std::string::npos);
}

TEST(Terminal, ARunInTheBackgroundDrawsNoLineOverTheShell) {
  ScratchDirectory dir;
  prepare_four_primes();
  write_file("answer", "8000000\n");
  // A shell with job control gives the run a process group of its own, not
  // the terminal's foreground one; its output still goes to the terminal.
  write_file("background.sh", "set -m\nLC_ALL=" + std::string(kSingleByteLocale) + " " +
                                  zorvek_command() + " <answer &\nwait $!\n");
  std::string command = "LC_ALL=C script -qfec 'sh background.sh' /dev/null </dev/null >screen";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::string screen = read_file("screen");
  EXPECT_NE(screen.find("Von 4 bis 8000000"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(" von 8000000 ("), std::string::npos) << "drawn from the background";
  EXPECT_EQ(read_file("config.dat"), native("8000000\n8000000"));
}

// Ctrl-Z once the line shows, then bg: from then on the shell owns the
// terminal, and the run neither draws over its prompt nor blanks it at the
// end; only the summary, ordinary output, still reaches the terminal.
TEST(Terminal, ARunSentToTheBackgroundNeitherDrawsNorBlanksAnyMore) {
  ScratchDirectory dir;
  write_file("primzahlen.dat", primes_text(4));
  // Twice the first capacity: seconds of the run remain for the background.
  write_file("config.dat", native("4\n8000000"));
  const std::string row(45, '*');
  int stage = 0;
  TerminalRun run = run_shell_on_terminal(dir.path(), [&](const std::string& shown) {
    auto shown_after = [&](const std::string& text, const std::string& earlier) {
      std::size_t at = shown.rfind(earlier);
      return at != std::string::npos && shown.find(text, at) != std::string::npos;
    };
    const bool prompt = shown.ends_with("$ ");
    std::string keys;
    if (stage == 0 && prompt) {
      keys = "LC_ALL=" + std::string(kSingleByteLocale) + " " + zorvek_command() + "\n";
    }
    if (stage == 1 && shown.find("(Stand: 4)") != std::string::npos) keys = "8000000\n";
    if (stage == 2 && shown_after(" von 8000000 (", "Rechne")) keys = "\x1a";
    if (stage == 3 && prompt && shown_after("Stopped", "^Z")) keys = "bg\n";
    // The summary ends in its row, or after a run of a minute or more in the minutes.
    const bool summary_shown =
        shown_after(row, "Dauer: ") ||
        (shown_after(" Minuten und ", "Dauer: ") && shown_after(" Sekunden.", " Minuten und "));
    if (stage == 4 && summary_shown) keys = "exit\n";
    if (!keys.empty()) ++stage;
    return keys;
  });
  EXPECT_EQ(stage, 5) << run.screen;
  EXPECT_EQ(read_file("config.dat"), native("8000000\n8000000"));
  std::size_t stopped = run.screen.find("Stopped");
  ASSERT_NE(stopped, std::string::npos) << run.screen;
  EXPECT_NE(run.screen.rfind(" von 8000000 (", stopped), std::string::npos) << "drawn before";
  // Each drawing and each blanking starts with a carriage return and a blank.
  std::string after = run.screen.substr(stopped);
  EXPECT_EQ(after.find("\r "), std::string::npos) << after;
  std::string closing = run_closing(4, 8000000);
  std::string summary = closing.substr(closing.find("Rechne\n") + 7);
  EXPECT_NE(without_durations(after).find(std::regex_replace(summary, std::regex("\n"), "\r\n")),
            std::string::npos)
      << after;
}

// In a death test's child: the stop signals as by default and unblocked,
// whatever the tests inherited (ctest as a background job of sh ignores SIGINT).
void stop_signals_as_by_default() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, SIG_DFL);
  unblock_stop_requests();
}

TEST(StopRequest, TheFirstIsRecordedAndTheSecondEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        stop_signals_as_by_default();
        watch_for_stop_requests();
        std::raise(SIGTERM);
        if (stop_request().load() != 128 + SIGTERM) std::_Exit(3);
        std::raise(SIGINT);
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

// A signal the parent set to be ignored (nohup) asks for nothing, neither
// before a first request nor after it, when the others act as by default.
TEST(StopRequest, ASignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(
      {
        stop_signals_as_by_default();
        std::signal(SIGHUP, SIG_IGN);
        watch_for_stop_requests();
        std::raise(SIGHUP);
        if (stop_request().load() != 0) std::_Exit(3);
        std::raise(SIGTERM);
        if (stop_request().load() != 128 + SIGTERM) std::_Exit(4);
        std::raise(SIGHUP);
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(5), "");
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
