#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"
#include "store/list_files.h"
#include "store/list_loading.h"
#include "store/prime_list.h"
#include "tests/test_process.h"

namespace zorvek {

enum class Kernel;
enum class SieveKernel;
enum class LineParser;

// The fast paths by name in a test's report ("GetParam() = avx512"), on
// every architecture alike.
void PrintTo(Kernel kernel, std::ostream* out);
void PrintTo(SieveKernel kernel, std::ostream* out);
void PrintTo(LineParser parser, std::ostream* out);

}  // namespace zorvek

namespace zorvek::testing {

// A fresh temporary directory that is also the current directory while the
// object lives; removed with its contents afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// A test run once with each fast path of one kind (a kernel, a sieve
// kernel, a line parser), forced, and skipped where the processor lacks it;
// afterwards the fastest is taken again.
template <typename Path, bool (*supported)(Path), void (*use)(Path), Path (*fastest)()>
class ForcedPathTest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!supported(this->GetParam())) GTEST_SKIP() << "the processor lacks this fast path";
    use(this->GetParam());
  }
  void TearDown() override { use(fastest()); }
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// text with each "\n" as this system's text mode writes it (kLineEnd): what
// the program writes to its files and to the console.
std::string native(std::string_view text);

// The primes below limit, by a sieve (independent of the program's own test).
std::vector<std::uint32_t> sieve_primes(std::uint32_t limit);

// The primes from low to high, by a plain sieve of that window with the
// primes below 65536 (independent of the program's sieves); high below 2^32.
std::vector<std::uint32_t> primes_between(std::uint64_t low, std::uint64_t high);

// Whether found holds the numbers of expected; if not, the failure names
// the first position where they differ and the values there, never the whole
// (a diff of millions of numbers starves the machine).
::testing::AssertionResult same_numbers(std::span<const std::uint32_t> found,
                                        std::span<const std::uint32_t> expected);

// Whether found is the text expected; if not, the failure names the first
// line that differs (numbered from 1), as found and as expected.
::testing::AssertionResult same_lines(std::string_view found, std::string_view expected);

// text without its carriage returns: the lines a run wrote and the lines
// the test wrote compare alike, whichever line ends each has.
std::string without_cr(std::string text);

// The first count primes, one per line with this system's line end, as the
// program writes the primes file.
std::string primes_text(std::size_t count);

// The content of the file at path, or nullopt when there is none (a
// special file is read as one: a FIFO waits for a writer).
std::optional<std::string> file_content(const std::string& path);

// The two data files as a test makes them or finds them: the bytes of
// primzahlen.dat and config.dat; nullopt: the file is missing.
struct DataFiles {
  std::optional<std::string> primes;
  std::optional<std::string> count;
};

// The first count primes as a run of this system leaves them, with a count
// file naming count and capacity in the test's own line ends ("\n").
DataFiles stored_list(std::size_t count, std::uint32_t capacity = 4000000);

// Writes files into directory: each one given, and none for a nullopt.
void write_data_files(const DataFiles& files, const std::string& directory = ".");

// The data files in directory as they are now.
DataFiles read_data_files(const std::string& directory = ".");

// The data files of the current directory after a run that failed or died,
// beside the files it was given: the primes file as it was, or true primes
// in whole lines; the count file as it was, or the count and capacity in
// this system's line ends, naming no more primes than the file holds.
void expect_sound_files(const DataFiles& given, std::uint32_t capacity, const std::string& where);

// Whether found are the files expected; if not, the failure names the file
// and, for one that differs, its first differing line.
::testing::AssertionResult same_data_files(const DataFiles& found, const DataFiles& expected);

// What loading the data files of the current directory gave, as a run loads
// them (open_list_files, then load_list), the files closed again.
struct LoadedFiles {
  Status status;
  std::string said;         // what the user is told of a failure (failure_message); empty when ok
  std::uint32_t marks = 0;  // progress marks of the import
  bool import_ended = false;
  PrimeList list;
  Repairs repairs;
  std::vector<std::string> notices;  // as the program tells the repairs
};
LoadedFiles load_data_files(bool in_parallel = true);

// A new, empty primes file in the current directory, open for appending as
// a run holds it.
ListFiles new_primes_file();

// The list of the first primes given, with capacity, as a run holds it.
PrimeList list_of(const std::vector<std::uint32_t>& primes, std::uint32_t capacity);

#if !defined(_WIN32)
// The shell words that start the zorvek program: its path, quoted, behind
// the emulator the tests themselves run under, if any (another processor).
std::string zorvek_command();

// Runs an interactive bash (no start-up files, no history, the prompt "$ ")
// in directory on a pseudo-terminal of columns columns, with LC_ALL=C (a
// command typed for the program sets kSingleByteLocale for it): its
// job control moves what it starts between the terminal's foreground and
// background (Ctrl-Z is "\x1a", then "bg\n" or "fg\n"). After each read,
// type(shown so far) gives the keys to type next, if any. Ended after
// timeout_seconds; the run's status is the shell's.
TerminalRun run_shell_on_terminal(const std::string& directory,
                                  const std::function<std::string(const std::string&)>& type,
                                  std::uint16_t columns = 80, int timeout_seconds = 300);
#endif

// What a run of the real program printed.
struct ProcessResult {
  int exit_status;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Why a run's address space cannot be limited here (ulimit -v), or null: the
// sanitizers and an emulator need more than the limits allow, and Windows has none.
const char* address_space_cannot_be_limited();

#if !defined(_WIN32)
// Whether this process may change owners, file flags and mounts (it is the superuser).
bool superuser();

// Runs the program in directory as another user than the one who made the
// files (the superuser runs it as nobody, a member of groups besides its
// own: group numbers separated by commas): a copy of it in scratch, as the
// build may lie in a folder that only its owner may enter.
ProcessResult run_as_another_user(const std::string& scratch, const std::string& directory,
                                  const std::string& input, const std::string& groups = "");

// Runs a shell command line in directory, in which "{zorvek}" stands for the
// program (behind the emulator the tests run under, if any), with input on
// a file as its standard input; what it writes to standard output and error
// is read back from files beside directory. The command's own redirections
// come after those, so "{zorvek} <&- 2>&-" starts the program with standard
// input and error closed.
ProcessResult run_shell_command(const std::string& directory, const std::string& command,
                                const std::string& input);
#endif

// Runs the zorvek program in directory with input as its standard input,
// started directly (no shell), behind the emulator the tests run under if
// any, and ended after 300 seconds. shell_prefix, for POSIX systems only,
// runs it through the shell after that text instead (a ulimit, say).
ProcessResult run_zorvek(const std::string& directory, const std::string& input,
                         const std::string& shell_prefix = "");

// Runs the program with the platform's fault hooks in directory, with input
// as its standard input and fault_plan as its plan (testing/fault_plan.cpp).
ProcessResult run_zorvek_with_faults(const std::string& directory, const std::string& input,
                                     const std::string& fault_plan);

// The output with the seconds of both durations replaced by "#", so whole
// runs compare byte for byte whatever the clock said. A run of a minute or
// more, whose summary ends after its minutes with no closing row, is shown
// as one of seconds would be (a slow emulated processor gets there).
std::string without_durations(const std::string& output);

// The console bytes of a run up to and including the question, for a
// directory whose files already exist: empty lines, banner, import line.
std::string run_opening(const std::string& import_marks, std::uint32_t shown_count);

// The console bytes after the answer: run texts and summary (durations as "#").
std::string run_closing(std::uint32_t initial_count, std::uint32_t prime_count);

// The same for a run stopped from outside: the notice between "Rechne" and the summary.
std::string stopped_closing(std::uint32_t initial_count, std::uint32_t prime_count);

// What a terminal ends up showing for bytes written to it: a carriage return
// goes back to the line's start, a line feed down one line, and every other
// byte takes a column. On a terminal of width columns (0: unlimited), a byte
// after the last column goes to the start of the next line. Lines are joined
// with "\n" and lose their trailing blanks.
std::string shown_screen(std::string_view bytes, std::size_t width = 0);

}  // namespace zorvek::testing
