// What the program does with the answer to its question: asks again after a
// bad one, and refuses one it cannot read, changing nothing; waits for one
// that comes late.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_process.h"
#include "tests/test_support.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace zorvek::testing {
namespace {

TEST(Answers, BadAnswersAreAskedAgainAndEndOfInputChangesNothing) {
  ScratchDirectory dir;
  write_data_files(stored_list(4));
  ProcessResult asked = run_zorvek(dir.path(), "-5\nabc\n7 8\n4294967296\n\n6\n");
  EXPECT_EQ(asked.exit_status, 0);
  EXPECT_EQ(std::count(asked.errors.begin(), asked.errors.end(), '\n'), 4) << asked.errors;
  std::string question = native("Wie weit soll gerechnet werden?\n(Stand: 4)\n");
  std::size_t questions = 0;
  for (std::size_t at = 0; (at = asked.output.find(question, at)) != std::string::npos; ++at) {
    ++questions;
  }
  EXPECT_EQ(questions, 5u);
  EXPECT_EQ(read_file("primzahlen.dat"), primes_text(6));

  const DataFiles six = {.primes = primes_text(6), .count = native("6\n4000000")};
  for (const char* input : {"", "\n\n", "abc\n"}) {
    ProcessResult ended = run_zorvek(dir.path(), input);
    EXPECT_EQ(ended.exit_status, 1) << input;
    EXPECT_NE(ended.errors.find("Eingabe"), std::string::npos);
    EXPECT_TRUE(same_data_files(read_data_files(), six)) << input;
  }
}

// An answer line longer than any valid answer is refused after a bounded
// read: a long line in a file, and (on POSIX systems) one that never ends.
TEST(Answers, AnOverlongOrEndlessAnswerLineIsRefused) {
  ScratchDirectory dir;
  write_data_files(stored_list(4));
  const std::string refused = native(
      "Fehler: die Eingabezeile ist laenger als 256 Zeichen, das ist keine Antwort; "
      "primzahlen.dat und config.dat bleiben unveraendert.\n");
  ProcessResult run = run_zorvek(dir.path(), std::string(1 << 20, '7') + "\n5\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.errors, refused);
#if !defined(_WIN32)
  // 400 MB of address space at most, so that reading on without end fails at once
  // (not where the sanitizers or the emulator need more than that themselves).
  std::string limit = "ulimit -v 400000;";
#ifdef ZORVEK_SANITIZED
  limit = "";
#endif
  if (under_emulator()) limit = "";
  std::string command = "cd '" + dir.path() + "' && " + limit + " timeout 120 " + zorvek_command() +
                        " </dev/zero >out 2>err";
  int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(read_file("err"), refused);
#endif
  EXPECT_TRUE(same_data_files(read_data_files(), stored_list(4)));
}

// A standard stream the parent left non-blocking (O_NONBLOCK) is waited on:
// answers that come a second late are read, and a reader that comes a
// second late gets all the output, byte for byte as from blocking pipes.
// Two hundred bad answers make a dialogue that fills each pipe's page.
TEST(Answers, NonBlockingStandardStreamsAreWaitedOn) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows hands down no non-blocking standard streams";
#else
  std::string answers;
  std::string output = run_opening(".", 4);
  std::string errors;
  for (int i = 0; i < 200; ++i) {
    answers += "x\n";
    output += "\nWie weit soll gerechnet werden?\n(Stand: 4)\n";
    errors +=
        "Ungueltige Eingabe \"x\": erwartet wird eine ganze Zahl von 0 bis 4294967295, die "
        "Gesamtzahl der Primzahlen in der Liste.\n";
  }
  answers += "10\n";
  output += run_closing(4, 10);
  struct Case {
    const char* name;
    std::vector<int> nonblocking_streams;
  };
  for (const Case& c : {Case{"all blocking", {}}, Case{"input non-blocking", {0}},
                        Case{"output and errors non-blocking", {1, 2}}}) {
    ScratchDirectory dir;
    write_data_files(stored_list(4));
    ZorvekRun run = start_zorvek(dir.path(), "", kPipedStream, kPipedStream,
                                 {.nonblocking_streams = c.nonblocking_streams});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    send_input(run, answers);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const PipedOutput piped = read_piped_output(run, 300);
    EXPECT_EQ(wait_for_zorvek(run, 300), 0) << c.name;
    EXPECT_EQ(without_durations(piped.output), output) << c.name;
    EXPECT_EQ(piped.errors, errors) << c.name;
    EXPECT_TRUE(same_data_files(read_data_files(),
                                {.primes = primes_text(10), .count = native("10\n4000000")}))
        << c.name;
  }
#endif
}

}  // namespace
}  // namespace zorvek::testing
