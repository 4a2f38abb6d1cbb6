#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// The primes below limit, by a sieve (independent of the program's own test).
std::vector<std::uint32_t> sieve_primes(std::uint32_t limit);

// The first count primes, one per line, as the primes file holds them.
std::string primes_text(std::size_t count);

// The shell words that start the zorvek program: its path, quoted, behind
// the emulator the tests themselves run under, if any (another processor).
std::string zorvek_command();

// What a run of the real program printed.
struct ProcessResult {
  int exit_status;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs the zorvek program in directory with input piped to standard input.
// shell_prefix is put before the command (for a ulimit, say).
ProcessResult run_zorvek(const std::string& directory, const std::string& input,
                         const std::string& shell_prefix = "");

// The output with the seconds of both durations replaced by "#", so whole
// runs compare byte for byte whatever the clock said.
std::string without_durations(const std::string& output);

// The console bytes of a run up to and including the question, for a
// directory whose files already exist: empty lines, banner, import line.
std::string run_opening(const std::string& import_marks, std::uint32_t shown_count);

// The console bytes after the answer: run texts and summary (durations as "#").
std::string run_closing(std::uint32_t initial_count, std::uint32_t prime_count);

}  // namespace zorvek::testing
