#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::testing {

// A run of the zorvek program that a test started and still holds.
struct ZorvekRun {
  std::intptr_t process = -1;  // its process id, or a Windows HANDLE
  std::intptr_t input = -1;    // the writing end of its standard input, when piped
  std::intptr_t output = -1;   // the reading ends of its standard output and error,
  std::intptr_t errors = -1;   // when piped (kPipedStream)
  bool ended = false;
  int exit_status = -1;  // once ended
  int end_signal = 0;    // the signal that ended it, if one did (POSIX systems)
};

// The program a run starts: zorvek, or with a fault plan zorvek_faults.
// Throws std::runtime_error for a plan in a build with only the tests that
// a processor can fail, which has no zorvek_faults.
const char* zorvek_binary(const std::string& fault_plan);

// Whether the tests, and the program they start, run behind an emulator:
// another processor model or architecture.
bool under_emulator();

// Whether the tests run under Wine, which differs from Windows in places
// (a removed file keeps its name while open, with no delete pending).
bool under_wine();

// Given as a file for a standard stream: the stream is closed when the
// program starts (on Windows, it has no handle).
inline constexpr const char* kClosedStream = "(closed)";

// Starts the zorvek program in directory, without a shell, behind the
// emulator the tests themselves run under if any. Its standard input comes
// from input_file, or from a pipe the test writes to when input_file is
// empty; standard output and error go to output_file and errors_file. With a
// fault plan, the program built with the platform's fault hooks is started
// instead, with ZORVEK_FAULTS set to the plan (testing/fault_plan.cpp).
// Throws std::runtime_error when the program cannot be started (on Windows,
// after three tries: Wine now and then fails a start under load).
ZorvekRun start_zorvek(const std::string& directory, const std::string& input_file,
                       const std::string& output_file, const std::string& errors_file,
                       const std::string& fault_plan = "");

#if !defined(_WIN32)
// Given as the file for standard output or error: the stream is a pipe that
// holds one page (4096 bytes; a long dialogue fills it), for the test to
// read with read_piped_output.
inline constexpr const char* kPipedStream = "(pipe)";

// What a run gets from its parent beyond its files, as a service manager,
// cron, nohup or a shell sets it up.
struct Inherited {
  std::vector<std::string> environment = {};  // "NAME=value" each, in place of the tests' own
  std::vector<int> ignored_signals = {};      // set to be ignored, as nohup does
  std::vector<int> blocked_signals = {};      // blocked in its signal mask
  std::vector<int> nonblocking_streams = {};  // of 0, 1, 2: its end of that pipe O_NONBLOCK
};

// start_zorvek, the run started as inherited says. Whatever the tests
// inherited themselves, the run starts with SIGINT, SIGQUIT, SIGTERM and
// SIGHUP at their default action and no signal blocked, except as inherited
// says.
ZorvekRun start_zorvek(const std::string& directory, const std::string& input_file,
                       const std::string& output_file, const std::string& errors_file,
                       const Inherited& inherited, const std::string& fault_plan = "");
#endif

// Writes text to the run's piped standard input and closes it.
void send_input(ZorvekRun& run, std::string_view text);

// Waits for the run to end and returns its exit status (128 plus the signal
// when one ended it on POSIX systems); ends it after timeout_seconds.
int wait_for_zorvek(ZorvekRun& run, int timeout_seconds);

// Ends the run at once, as a crash or a power cut would, and waits for it.
void kill_zorvek(ZorvekRun& run);

// Whether the run has ended.
bool zorvek_ended(ZorvekRun& run);

#if !defined(_WIN32)
// A locale that names a character set other than UTF-8, whether this system
// has it or not: on a terminal, the program writes the frame's single bytes.
inline constexpr const char* kSingleByteLocale = "de_DE.ISO-8859-1";

// Given by a terminal run's type function instead of keys: the terminal is
// closed, as when its window is, and the program on it gets SIGHUP.
inline constexpr const char* kHangUp = "\x1c(hang up)";

// Sends the signal to the run, as the terminal or the system would.
void stop_zorvek(ZorvekRun& run, int signal_number);

// What a run wrote to its piped standard output and error.
struct PipedOutput {
  std::string output;
  std::string errors;
};

// Reads the run's piped standard output and error until both end (the run
// has ended, or closed them); ends the run after timeout_seconds.
PipedOutput read_piped_output(ZorvekRun& run, int timeout_seconds);

// Holds the run still (SIGSTOP) and returns once it is held; false when it
// ended first. stop_zorvek(run, SIGCONT) lets it go on.
bool hold_zorvek(ZorvekRun& run);

// What a terminal showed of a run, and how the run ended.
struct TerminalRun {
  int exit_status;     // 128 plus the signal when one ended it
  int end_signal;      // that signal, or 0 when the program exited
  std::string screen;  // every byte the terminal got, echoed keys and "\r\n" line ends included
};

// Runs the zorvek program in directory on a pseudo-terminal of columns columns,
// as a user at a terminal would, with LC_ALL=kSingleByteLocale (the frame's
// single bytes).
// After each read, type(shown so far) gives the keys to type next, if any
// ("\x03" is Ctrl-C). Ended after timeout_seconds.
TerminalRun run_on_terminal(const std::string& directory,
                            const std::function<std::string(const std::string&)>& type,
                            std::uint16_t columns = 80, int timeout_seconds = 300);
#endif

#if defined(__x86_64__) && defined(__linux__)
// Why no program can be run here as a model of this processor with some of
// its features hidden, or null: that needs CPUID faulting, and no emulator.
const char* processor_models_unavailable();

// Runs the program arguments[0] (a path) as a model of this processor that
// lacks the features hidden_flags (named as /proc/cpuinfo names them, those
// the fast paths need): every CPUID it executes, from its first instruction
// on, answers as this processor does with their bits cleared. Its environment
// is the tests' own after the variables given ("NAME=value" each); its
// standard output and error go to output_file. Returns its exit status (128
// plus the signal that ended it, -1 when it was lost), ending it after
// timeout_seconds. Throws std::runtime_error when the system refuses to trace
// it or to make its CPUIDs fault, std::invalid_argument for an unknown flag.
int run_as_processor_model(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& hidden_flags,
                           const std::vector<std::string>& environment,
                           const std::string& output_file, int timeout_seconds);
#endif

}  // namespace zorvek::testing
