/*
 * Gives the tests their shared tools: a scratch directory that is the current directory while it
 * lives, byte-exact file reading and writing, and checks whose failures name only the first
 * differing number, line or file. The two data files, primzahlen.dat and config.dat, travel as
 * DataFiles, which are written, read, compared and checked for soundness after a failed run. Runs
 * of the real program go through run_program, which feeds standard input from a file beside the
 * run's directory and reads its output back from files there, via start_zorvek or, with a POSIX
 * shell prefix, std::system. The rest builds the console text a run is due to print and reduces
 * raw output to comparable form.
 */
#include "tests/test_support.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "dialogue/failure_texts.h"
#include "dialogue/notices.h"
#include "primes/block_kernel.h"
#include "primes/prime_sieve.h"
#include "store/list_loading.h"
#include "store/number_lines.h"
#include "tests/test_process.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zorvek {

void PrintTo(Kernel kernel, std::ostream* out) {
  // Indexed by the enum's value, so Kernel's values must be 0 to 3 in the order of these names.
  constexpr const char* kNames[] = {"plain", "avx2", "avx512", "avx512short"};
  *out << kNames[static_cast<int>(kernel)];
}
void PrintTo(SieveKernel kernel, std::ostream* out) {
  *out << (kernel == SieveKernel::kPlain ? "plain" : "avx512");
}
void PrintTo(LineParser parser, std::ostream* out) {
  *out << (parser == LineParser::kPlain ? "plain" : "avx512");
}

}  // namespace zorvek

namespace zorvek::testing {

ScratchDirectory::ScratchDirectory() {
  std::random_device random;
  // Each pass draws a new random name; create_directory returns false for a name that already
  // exists, so a clash only costs another draw until the limit below.
  for (int attempt = 0; path_.empty(); ++attempt) {
    std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("zorvek-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
    if (attempt > 100) throw std::runtime_error("no scratch directory");
  }
  // Taken only once the new directory exists, so a failure above leaves the current directory as
  // it was.
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
  // Leaves the directory first so it is no longer current while removed; the error_code form of
  // remove_all reports failure there instead of throwing out of a destructor.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
  // Binary mode writes the bytes as given, with no line-end translation; callers wanting this
  // system's line ends pass text through native. The state is checked after the write, so a failed
  // open or write both throw.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string; file_content is what tells a missing
  // file apart.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

const char* zorvek_binary(const std::string& fault_plan) {
  // A fault plan needs the build with fault hooks; without one this throws rather than run the
  // plain binary.
  if (fault_plan.empty()) return ZORVEK_BINARY;
#if defined(ZORVEK_FAULTS_BINARY)
  return ZORVEK_FAULTS_BINARY;
#else
  throw std::runtime_error("a fault plan, in a build without zorvek_faults (ZORVEK_TEST_SET)");
#endif
}

bool under_emulator() { return !std::string_view(ZORVEK_RUNNER).empty(); }

bool under_wine() {
#if defined(_WIN32)
  // Wine's ntdll exports wine_get_version and Windows' own does not, so finding it tells the two
  // apart.
  const HMODULE system = ::GetModuleHandleW(L"ntdll.dll");
  return system != nullptr && ::GetProcAddress(system, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::string native(std::string_view text) {
  std::string result;
  for (char c : text) {
    // Only "\n" is translated, so an input already holding "\r\n" keeps its "\r" before the line
    // end.
    if (c == '\n') {
      result += kLineEnd;
    } else {
      result += c;
    }
  }
  return result;
}

::testing::AssertionResult same_numbers(std::span<const std::uint32_t> found,
                                        std::span<const std::uint32_t> expected) {
  // The four-iterator mismatch stops at the shorter end. For found {2, 3, 5} and expected {2, 3,
  // 5, 7} the message reads "3 numbers where 4 are due; at 3: none where 7 is due".
  const auto [at_found, at_expected] =
      std::mismatch(found.begin(), found.end(), expected.begin(), expected.end());
  if (at_found == found.end() && at_expected == expected.end()) {
    return ::testing::AssertionSuccess();
  }
  const auto at = at_found - found.begin();
  auto failure = ::testing::AssertionFailure();
  failure << found.size() << " numbers where " << expected.size() << " are due; at " << at << ": ";
  if (at_found == found.end()) return failure << "none where " << *at_expected << " is due";
  if (at_expected == expected.end()) return failure << *at_found << " where none is due";
  return failure << *at_found << " where " << *at_expected << " is due";
}

std::string without_cr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

void expect_sound_files(const DataFiles& given, std::uint32_t capacity, const std::string& where) {
  const DataFiles left = read_data_files();
  const std::string primes = without_cr(left.primes.value_or(""));
  // Lines are counted by "\n" after dropping carriage returns, so a last line without its line end
  // is not counted and the comparison below then fails on it.
  const auto lines = static_cast<std::size_t>(std::count(primes.begin(), primes.end(), '\n'));
  if (left.primes != given.primes) {
    EXPECT_TRUE(same_lines(primes, without_cr(primes_text(lines)))) << where;
  }
  if (left.count != given.count) {
    // ASSERT_TRUE returns from this function on failure, so the count is never parsed from a
    // missing or empty file.
    ASSERT_TRUE(left.count.has_value() && !left.count->empty())
        << where << ": the count file went or is empty";
    const std::size_t named = std::stoul(*left.count);
    // For 10 primes and capacity 4000000 the file must equal native("10\n4000000") and nothing
    // more.
    EXPECT_EQ(*left.count, native(std::to_string(named) + "\n" + std::to_string(capacity)))
        << where << ": half written";
    EXPECT_LE(named, lines) << where << ": counts primes the file does not hold";
  }
}

::testing::AssertionResult same_lines(std::string_view found, std::string_view expected) {
  if (found == expected) return ::testing::AssertionSuccess();
  const std::size_t differs =
      std::mismatch(found.begin(), found.end(), expected.begin(), expected.end()).first -
      found.begin();
  const std::size_t start = found.substr(0, differs).rfind('\n') + 1;  // npos + 1 is 0
  const auto line_at = [start](std::string_view text) {
    // Both texts agree before start, so the same start marks the line in each; a text that ends
    // before it has no such line.
    if (text.size() <= start) return std::string("(the text ends)");
    // With no line end after start, find gives npos and the difference is huge, so the min also
    // takes the rest of the text; any line is cut to 200 bytes.
    const std::size_t length = std::min<std::size_t>(text.find('\n', start) - start, 200);
    std::string line = "\"";  // appended: GCC 12 warns falsely of a literal plus a string
    line.append(text.substr(start, length)).append("\"");
    return line;
  };
  return ::testing::AssertionFailure()
         << "line " << std::count(found.begin(), found.begin() + start, '\n') + 1 << " is "
         << line_at(found) << " where " << line_at(expected) << " is due";
}

std::optional<std::string> file_content(const std::string& path) {
  // symlink_status looks at a link itself, so a symbolic link counts as present even when its
  // target is missing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path))) return std::nullopt;
  return read_file(path);
}

DataFiles stored_list(std::size_t count, std::uint32_t capacity) {
  return {primes_text(count), std::to_string(count) + "\n" + std::to_string(capacity)};
}

void write_data_files(const DataFiles& files, const std::string& directory) {
  // A nullopt writes nothing and leaves any file already there in place.
  if (files.primes) write_file(directory + "/primzahlen.dat", *files.primes);
  if (files.count) write_file(directory + "/config.dat", *files.count);
}

DataFiles read_data_files(const std::string& directory) {
  return {file_content(directory + "/primzahlen.dat"), file_content(directory + "/config.dat")};
}

namespace {

::testing::AssertionResult same_file(const char* name, const std::optional<std::string>& found,
                                     const std::optional<std::string>& expected) {
  if (found.has_value() != expected.has_value()) {
    return ::testing::AssertionFailure()
           << name << (found ? " is there, where none is due" : " is missing");
  }
  if (!found) return ::testing::AssertionSuccess();
  ::testing::AssertionResult lines = same_lines(*found, *expected);
  if (!lines) return ::testing::AssertionFailure() << name << ": " << lines.message();
  return lines;
}

}  // namespace

::testing::AssertionResult same_data_files(const DataFiles& found, const DataFiles& expected) {
  ::testing::AssertionResult primes = same_file("primzahlen.dat", found.primes, expected.primes);
  // config.dat is compared only when primzahlen.dat matches, so a failure names one file.
  if (!primes) return primes;
  return same_file("config.dat", found.count, expected.count);
}

LoadedFiles load_data_files(bool in_parallel) {
  LoadedFiles loaded;
  ListFiles files;
  // Each later step runs only after an ok status, so the status kept is the first failure.
  loaded.status = open_list_files(files);
  const ImportListener count_marks = [&loaded](ImportEvent event) {
    if (event == ImportEvent::kMark) ++loaded.marks;
    if (event == ImportEvent::kEnded) loaded.import_ended = true;
  };
  if (loaded.status.ok()) {
    loaded.status = load_list(files, count_marks, loaded.list, loaded.repairs, in_parallel);
  }
  if (loaded.status.ok()) loaded.notices = repair_notices(loaded.repairs, loaded.list);
  loaded.said = failure_message(loaded.status);
  return loaded;
}

ListFiles new_primes_file() {
  ListFiles files;
  if (!open_directory(nullptr, ".", files.directory).ok() ||
      !open_file(files.directory, "primzahlen.dat", OpenMode::kCreate, files.primes).ok()) {
    throw std::runtime_error("cannot make primzahlen.dat");
  }
  return files;
}

PrimeList list_of(const std::vector<std::uint32_t>& primes, std::uint32_t capacity) {
  PrimeList list;
  list.prime_count = static_cast<std::uint32_t>(primes.size());
  list.capacity = capacity;
  list.last_prime = primes.empty() ? 0 : primes.back();
  for (std::uint32_t prime : primes) {
    // small_primes keeps only primes up to kDivisorCeiling, in the given order.
    if (prime <= kDivisorCeiling) list.small_primes.push_back(prime);
  }
  return list;
}

const char* address_space_cannot_be_limited() {
#if defined(ZORVEK_SANITIZED)
  // Tested first, so a sanitized build gives this reason on every platform.
  return "the sanitizers need more address space than the limits allow";
#elif defined(_WIN32)
  return "an address space limit (ulimit -v) exists on POSIX systems only";
#else
  if (under_emulator()) {
    return "the emulator itself needs more address space than the limits allow";
  }
  return nullptr;
#endif
}

#if !defined(_WIN32)
bool superuser() { return ::geteuid() == 0; }

ProcessResult run_as_another_user(const std::string& scratch, const std::string& directory,
                                  const std::string& input, const std::string& groups) {
  const std::string copy = scratch + "/zorvek";
  std::filesystem::copy_file(zorvek_binary(""), copy,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(copy, std::filesystem::perms(0755));
  write_file(scratch + "/answer", input);
  // No groups clears the supplementary groups; otherwise they become exactly the listed ones, as
  // in "--groups=100,101".
  const std::string in_groups = groups.empty() ? "--clear-groups " : "--groups=" + groups + " ";
  // Only the superuser switches user; any other caller runs the copy as itself.
  const std::string user = superuser() ? "setpriv --reuid=65534 --regid=65534 " + in_groups : "";
  const std::string command = "cd '" + directory + "' && " + user + "timeout 300 '" + copy +
                              "' <'" + scratch + "/answer' >'" + scratch + "/out' 2>'" + scratch +
                              "/err'";
  const int status = std::system(command.c_str());
  // A normal exit gives its code, a death by signal 128 plus the signal: SIGKILL (9) gives 137,
  // the code kill_zorvek uses on Windows.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
          read_file(scratch + "/out"), read_file(scratch + "/err")};
}

ProcessResult run_shell_command(const std::string& directory, const std::string& command,
                                const std::string& input) {
  // For "/tmp/t/run" the files are "/tmp/t/run/../run.stdin" and so on, outside the directory
  // whose contents the tests inspect.
  const std::string base =
      directory + "/../" + std::filesystem::path(directory).filename().string();
  write_file(base + ".stdin", input);
  std::string line = command;
  const std::string program = "timeout 300 " + zorvek_command() + " <'" + base + ".stdin' >'" +
                              base + ".stdout' 2>'" + base + ".stderr'";
  // Only the first "{zorvek}" is replaced; 8 is that placeholder's length.
  line.replace(line.find("{zorvek}"), 8, program);
  const int status = std::system(("cd '" + directory + "' && " + line).c_str());
  ProcessResult result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                       read_file(base + ".stdout"), read_file(base + ".stderr")};
  for (const char* suffix : {".stdin", ".stdout", ".stderr"}) {
    std::filesystem::remove(base + suffix);
  }
  return result;
}

std::string zorvek_command() {
  const std::string runner = ZORVEK_RUNNER;
  return (runner.empty() ? "" : runner + " ") + "'" + ZORVEK_BINARY + "'";
}
#endif

namespace {

ProcessResult run_program(const std::string& directory, const std::string& input,
                          const std::string& shell_prefix, const std::string& fault_plan) {
  std::string base = directory + "/../" + std::filesystem::path(directory).filename().string();
  write_file(base + ".stdin", input);
  ProcessResult result{-1, "", ""};
#if !defined(_WIN32)
  // The shell path never uses fault_plan; run_zorvek_with_faults always passes an empty prefix.
  if (!shell_prefix.empty()) {
    std::string command = "cd '" + directory + "' && " + shell_prefix + " timeout 300 " +
                          zorvek_command() + " <'" + base + ".stdin' >'" + base + ".stdout' 2>'" +
                          base + ".stderr'";
    int status = std::system(command.c_str());
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
#endif
  if (shell_prefix.empty()) {
    ZorvekRun run =
        start_zorvek(directory, base + ".stdin", base + ".stdout", base + ".stderr", fault_plan);
    // A run still going after 300 seconds is killed inside wait_for_zorvek, and its status is then
    // the killed run's.
    result.exit_status = wait_for_zorvek(run, 300);
  }
  result.output = read_file(base + ".stdout");
  result.errors = read_file(base + ".stderr");
  for (const char* suffix : {".stdin", ".stdout", ".stderr"}) {
    std::filesystem::remove(base + suffix);
  }
  return result;
}

}  // namespace

ProcessResult run_zorvek(const std::string& directory, const std::string& input,
                         const std::string& shell_prefix) {
  return run_program(directory, input, shell_prefix, "");
}

ProcessResult run_zorvek_with_faults(const std::string& directory, const std::string& input,
                                     const std::string& fault_plan) {
  return run_program(directory, input, "", fault_plan);
}

std::string without_durations(const std::string& output) {
  static const std::regex import_seconds("dauerte -?[0-9]+ Sekunden");
  static const std::regex run_seconds("Dauer: -?[0-9]+ Sekunden");
  // Captures the line end before the minutes form, with or without its "\r", as $1.
  static const std::regex run_minutes("(\r?\n)Dauer: [0-9]+ Minuten und [0-9]+ Sekunden\\.");
  std::string text = std::regex_replace(output, import_seconds, "dauerte # Sekunden");
  // $1 repeats that line end: "\r\nDauer: 2 Minuten und 5 Sekunden." becomes "\r\nDauer: #
  // Sekunden.\r\n\r\n" and the 45 stars that run_closing ends with.
  static const std::string as_seconds = std::string("$1Dauer: # Sekunden.$1$1").append(45, '*');
  text = std::regex_replace(text, run_minutes, as_seconds);
  return std::regex_replace(text, run_seconds, "Dauer: # Sekunden");
}

std::string run_opening(const std::string& import_marks, std::uint32_t shown_count) {
  // Appended rather than a literal plus a string: GCC 12 warns falsely of an overlap there.
  const std::string line(34, '\xCD');
  const std::string top = std::string("\xC9").append(line).append("\xBB\n");
  const std::string title = "\xBA ZORVEK-Primzahlengenerator V1.5  \xBA\n";
  const std::string bottom = std::string("\xC8").append(line).append("\xBC\n");
  return native("\n\n\n" + top + title + bottom + "Importiere Primzahlen:" + import_marks +
                "\n\nWie weit soll gerechnet werden?\n(Stand: " + std::to_string(shown_count) +
                ")\n");
}

std::string run_closing(std::uint32_t initial_count, std::uint32_t prime_count) {
  const std::string row(45, '*');
  // prime_count - initial_count is unsigned, so prime_count must not be below initial_count; 1000
  // and 1500 give 500. The import line keeps a blank before its line end, and comparison is byte
  // for byte.
  return native(
      "\nErgebnisse werden nicht dargestellt, sondern\nin Datei: primzahlen.dat ausgegeben.\n\n"
      "Rechne\n\n" +
      row + "\n\nImport von " + std::to_string(initial_count) +
      " Primzahlen dauerte # Sekunden. \n" + std::to_string(prime_count - initial_count) +
      " Primzahlen wurden erzeugt.\nVon " + std::to_string(initial_count) + " bis " +
      std::to_string(prime_count) + "\nDauer: # Sekunden.\n\n" + row);
}

std::string stopped_closing(std::uint32_t initial_count, std::uint32_t prime_count) {
  std::string closing = run_closing(initial_count, prime_count);
  // The closing holds "Rechne" once, so the notice goes right after that line, in native line ends
  // like the rest.
  closing.insert(closing.find(native("Rechne\n")) + native("Rechne\n").size(),
                 native(std::string("Abgebrochen: die Liste enthaelt jetzt ")
                            .append(std::to_string(prime_count))
                            .append(" Primzahlen, jede davon steht in primzahlen.dat.\n")));
  return closing;
}

std::string shown_screen(std::string_view bytes, std::size_t width) {
  std::vector<std::string> lines(1);
  std::size_t row = 0;
  std::size_t column = 0;
  for (char byte : bytes) {
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else {
      // The wrap comes when a byte is due past the last column: with width 2, "abc" shows "ab" and
      // then "c".
      if (width > 0 && column == width) {
        column = 0;
        if (++row == lines.size()) lines.emplace_back();
      }
      std::string& line = lines[row];
      // Writing past a line's end pads it with blanks, inside it overwrites: "ab\rc" shows "cb".
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = byte;
    }
  }
  std::string screen;
  for (std::string& line : lines) {
    // An all-blank line gives npos, and npos + 1 is 0, so it is emptied.
    line.erase(line.find_last_not_of(' ') + 1);
    screen += line + "\n";
  }
  return screen;
}

}  // namespace zorvek::testing
