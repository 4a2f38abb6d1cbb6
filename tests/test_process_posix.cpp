#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "tests/test_process.h"
#include "tests/test_support.h"

extern char** environ;

namespace zorvek::testing {
namespace {

// The words that start the program: the emulator's, then the program's path.
std::vector<std::string> command_words(const char* binary = ZORVEK_BINARY) {
  std::vector<std::string> words;
  std::istringstream runner(ZORVEK_RUNNER);
  for (std::string word; runner >> word;) words.push_back(word);
  words.push_back(binary);
  return words;
}

// The argument vector of words, for a call of the exec family.
std::vector<char*> argument_vector(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// The signals that a parent may set aside for a run: ctest as a job in the
// background of sh ignores SIGINT and SIGQUIT, under nohup SIGHUP.
constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

int decoded(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

int end_signal_of(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

}  // namespace

ZorvekRun start_zorvek(const std::string& directory, const std::string& input_file,
                       const std::string& output_file, const std::string& errors_file,
                       const std::string& fault_plan) {
  return start_zorvek(directory, input_file, output_file, errors_file, Inherited{}, fault_plan);
}

ZorvekRun start_zorvek(const std::string& directory, const std::string& input_file,
                       const std::string& output_file, const std::string& errors_file,
                       const Inherited& inherited, const std::string& fault_plan) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  int pipe_ends[2] = {-1, -1};
  if (input_file.empty()) {
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
  } else if (input_file == kClosedStream) {
    posix_spawn_file_actions_addclose(&actions, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
  }
  // The program's ends of its pipes, by stream; the tests' ends of those it writes.
  int program_ends[3] = {pipe_ends[0], -1, -1};
  int read_ends[3] = {-1, -1, -1};
  for (const auto& [fd, file] : {std::pair{1, &output_file}, std::pair{2, &errors_file}}) {
    if (*file == kClosedStream) {
      posix_spawn_file_actions_addclose(&actions, fd);
    } else if (*file == kPipedStream) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
      posix_spawn_file_actions_adddup2(&actions, ends[1], fd);
      read_ends[fd] = ends[0];
      program_ends[fd] = ends[1];
    } else {
      posix_spawn_file_actions_addopen(&actions, fd, file->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0666);
    }
  }
  for (int stream : inherited.nonblocking_streams) {
    if (program_ends[stream] < 0) throw std::runtime_error("no pipe to make non-blocking");
    ::fcntl(program_ends[stream], F_SETFL, ::fcntl(program_ends[stream], F_GETFL) | O_NONBLOCK);
  }
  std::vector<std::string> words = command_words(zorvek_binary(fault_plan));
  if (!inherited.ignored_signals.empty()) {
    // posix_spawn cannot ignore a signal: sh does, and exec keeps it ignored.
    // (Appended: GCC 12 warns falsely of a literal plus a string.)
    std::string ignore = "trap ''";
    for (int signal_number : inherited.ignored_signals) {
      ignore.append(" ").append(std::to_string(signal_number));
    }
    words.insert(words.begin(), {"/bin/sh", "-c", ignore.append("; exec \"$@\""), "sh"});
  }
  std::vector<char*> argv = argument_vector(words);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t by_default;
  sigemptyset(&by_default);
  for (int signal_number : kStopSignals) sigaddset(&by_default, signal_number);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal_number : inherited.blocked_signals) sigaddset(&blocked, signal_number);
  posix_spawnattr_setsigdefault(&attributes, &by_default);
  posix_spawnattr_setsigmask(&attributes, &blocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // The plan goes to the program alone, in its environment; a variable given
  // takes the place of the tests' own of that name.
  const auto replaced = [&inherited](std::string_view variable) {
    const std::string_view name = variable.substr(0, variable.find('=') + 1);
    if (name == "ZORVEK_FAULTS=") return true;
    return std::any_of(inherited.environment.begin(), inherited.environment.end(),
                       [name](const std::string& given) { return given.starts_with(name); });
  };
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!replaced(*variable)) variables.emplace_back(*variable);
  }
  variables.insert(variables.end(), inherited.environment.begin(), inherited.environment.end());
  if (!fault_plan.empty()) variables.push_back("ZORVEK_FAULTS=" + fault_plan);
  std::vector<char*> environment = argument_vector(variables);
  pid_t pid = -1;
  int spawned =
      ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  for (int end : program_ends) {
    if (end >= 0) ::close(end);
  }
  if (spawned != 0) throw std::runtime_error("cannot start " + words.front());
  return ZorvekRun{pid, pipe_ends[1], read_ends[1], read_ends[2]};
}

void send_input(ZorvekRun& run, std::string_view text) {
  if (run.input < 0) return;
  // A run that has ended reads no more: the write fails (EPIPE), and the
  // SIGPIPE it raises on this thread is taken here, not left to end the tests.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  const ssize_t written = ::write(static_cast<int>(run.input), text.data(), text.size());
  if (written < 0 && errno == EPIPE) {
    const timespec at_once{};
    ::sigtimedwait(&pipe_signal, nullptr, &at_once);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(static_cast<int>(run.input));
  run.input = -1;
}

bool zorvek_ended(ZorvekRun& run) {
  if (run.ended) return true;
  int status = 0;
  if (::waitpid(static_cast<pid_t>(run.process), &status, WNOHANG) <= 0) return false;
  run.ended = true;
  run.exit_status = decoded(status);
  run.end_signal = end_signal_of(status);
  return true;
}

int wait_for_zorvek(ZorvekRun& run, int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (!zorvek_ended(run)) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill_zorvek(run);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (std::intptr_t* end : {&run.input, &run.output, &run.errors}) {
    if (*end >= 0) ::close(static_cast<int>(*end));
    *end = -1;
  }
  return run.exit_status;
}

PipedOutput read_piped_output(ZorvekRun& run, int timeout_seconds) {
  PipedOutput piped;
  std::intptr_t* const ends[2] = {&run.output, &run.errors};
  std::string* const texts[2] = {&piped.output, &piped.errors};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    // poll passes over an end already closed (-1).
    pollfd open[2] = {{static_cast<int>(run.output), POLLIN, 0},
                      {static_cast<int>(run.errors), POLLIN, 0}};
    if (open[0].fd < 0 && open[1].fd < 0) return piped;
    // Killed, the run closes its ends: both pipes then end.
    if (std::chrono::steady_clock::now() > deadline) kill_zorvek(run);
    if (::poll(open, 2, 100) <= 0) continue;
    for (int stream = 0; stream < 2; ++stream) {
      if (open[stream].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(open[stream].fd, chunk, sizeof chunk);
      if (got > 0) {
        texts[stream]->append(chunk, static_cast<std::size_t>(got));
      } else {
        ::close(open[stream].fd);
        *ends[stream] = -1;
      }
    }
  }
}

void stop_zorvek(ZorvekRun& run, int signal_number) {
  ::kill(static_cast<pid_t>(run.process), signal_number);
}

bool hold_zorvek(ZorvekRun& run) {
  if (run.ended) return false;
  ::kill(static_cast<pid_t>(run.process), SIGSTOP);
  int status = 0;
  ::waitpid(static_cast<pid_t>(run.process), &status, WUNTRACED);
  if (WIFSTOPPED(status)) return true;
  run.ended = true;
  run.exit_status = decoded(status);
  run.end_signal = end_signal_of(status);
  return false;
}

void kill_zorvek(ZorvekRun& run) {
  if (run.ended) return;
  ::kill(static_cast<pid_t>(run.process), SIGKILL);
  int status = 0;
  ::waitpid(static_cast<pid_t>(run.process), &status, 0);
  run.ended = true;
  run.exit_status = decoded(status);
  run.end_signal = end_signal_of(status);
}

namespace {

// Runs the words on a pseudo-terminal of columns columns in directory, with
// LC_ALL set to locale and, when prompt is given, that shell prompt, typing
// what type gives after each read until every process on the terminal has
// ended.
TerminalRun run_words_on_terminal(std::vector<std::string> words, const char* locale,
                                  const char* prompt, const std::string& directory,
                                  const std::function<std::string(const std::string&)>& type,
                                  std::uint16_t columns, int timeout_seconds) {
  std::vector<char*> argv = argument_vector(words);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int terminal = -1;
  pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    // The child of a threaded process: only calls that are safe after fork.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    // As start_zorvek: the signals a parent may set aside as by default, none blocked.
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    for (int signal_number : kStopSignals) ::sigaction(signal_number, &by_default, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setenv("LC_ALL", locale, 1);
    if (prompt != nullptr) ::setenv("PS1", prompt, 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  TerminalRun run{-1, 0, ""};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 100) > 0) {
      char chunk[4096];
      ssize_t got = ::read(terminal, chunk, sizeof chunk);
      if (got <= 0) break;  // EIO: the program and everything it started have ended
      run.screen.append(chunk, static_cast<std::size_t>(got));
      std::string keys = type(run.screen);
      if (keys == kHangUp) {
        ::close(terminal);
        terminal = -1;
        break;
      }
      if (!keys.empty()) {
        [[maybe_unused]] ssize_t written = ::write(terminal, keys.data(), keys.size());
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (terminal >= 0) ::close(terminal);
  run.exit_status = decoded(status);
  run.end_signal = end_signal_of(status);
  return run;
}

}  // namespace

TerminalRun run_on_terminal(const std::string& directory,
                            const std::function<std::string(const std::string&)>& type,
                            std::uint16_t columns, int timeout_seconds) {
  return run_words_on_terminal(command_words(), kSingleByteLocale, nullptr, directory, type,
                               columns, timeout_seconds);
}

TerminalRun run_shell_on_terminal(const std::string& directory,
                                  const std::function<std::string(const std::string&)>& type,
                                  std::uint16_t columns, int timeout_seconds) {
  // No start-up files and no history: the user's own settings stay out, and their history alone.
  // The shell keeps LC_ALL=C: with a locale it lacks, bash warns on the terminal.
  return run_words_on_terminal({"bash", "--norc", "--noprofile", "+o", "history", "-i"}, "C", "$ ",
                               directory, type, columns, timeout_seconds);
}

}  // namespace zorvek::testing
