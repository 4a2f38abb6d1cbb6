// A model of this processor that lacks some of its features, for programs
// started by the tests: CPUID faulting makes every CPUID the program executes
// trap, from its first instruction on, and this process, as its tracer,
// answers with this processor's own values less the features hidden.
#include "tests/test_process.h"

#if defined(__x86_64__) && defined(__linux__)

#include <asm/prctl.h>
#include <cpuid.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace zorvek::testing {
namespace {

// Where CPUID tells of a feature: leaf 7 (subleaf 0) or leaf 1, register, bit.
struct FeatureBit {
  const char* flag;  // as /proc/cpuinfo names it
  unsigned leaf;
  bool in_ecx;  // else in ebx
  unsigned bit;
};
constexpr FeatureBit kFeatureBits[] = {
    {"popcnt", 1, true, 23},      {"avx2", 7, false, 5},      {"avx512f", 7, false, 16},
    {"avx512bw", 7, false, 30},   {"avx512vl", 7, false, 31}, {"avx512vbmi", 7, true, 1},
    {"avx512_vbmi2", 7, true, 6},
};

const FeatureBit& bit_of(const std::string& flag) {
  for (const FeatureBit& bit : kFeatureBits) {
    if (flag == bit.flag) return bit;
  }
  throw std::invalid_argument("no CPUID bit known for " + flag);
}

// Makes the stopped task, right after its exec, fault on CPUID: one
// arch_prctl call run in place of its first instruction, which is then put
// back. False when the system refuses.
bool make_cpuid_fault(pid_t task) {
  user_regs_struct saved;
  if (::ptrace(PTRACE_GETREGS, task, nullptr, &saved) != 0) return false;
  errno = 0;
  const long word = ::ptrace(PTRACE_PEEKTEXT, task, saved.rip, nullptr);
  if (errno != 0) return false;
  const long with_syscall = (word & ~0xFFFFL) | 0x050F;  // "syscall" is 0F 05
  if (::ptrace(PTRACE_POKETEXT, task, saved.rip, with_syscall) != 0) return false;
  user_regs_struct call = saved;
  call.rax = SYS_arch_prctl;
  call.orig_rax = static_cast<unsigned long long>(-1);
  call.rdi = ARCH_SET_CPUID;
  call.rsi = 0;
  int status = 0;
  user_regs_struct after{};
  const bool stepped = ::ptrace(PTRACE_SETREGS, task, nullptr, &call) == 0 &&
                       ::ptrace(PTRACE_SINGLESTEP, task, nullptr, nullptr) == 0 &&
                       ::waitpid(task, &status, 0) == task && WIFSTOPPED(status) &&
                       ::ptrace(PTRACE_GETREGS, task, nullptr, &after) == 0;
  const bool restored = ::ptrace(PTRACE_POKETEXT, task, saved.rip, word) == 0 &&
                        ::ptrace(PTRACE_SETREGS, task, nullptr, &saved) == 0;
  return stepped && restored && after.rax == 0;
}

// Answers the CPUID the stopped task faulted on, as this processor would
// less the hidden features, and steps past it. False when the task stopped
// for something else.
bool answer_cpuid(pid_t task, const std::vector<FeatureBit>& hidden) {
  user_regs_struct regs;
  if (::ptrace(PTRACE_GETREGS, task, nullptr, &regs) != 0) return false;
  errno = 0;
  const long word = ::ptrace(PTRACE_PEEKTEXT, task, regs.rip, nullptr);
  if (errno != 0 || (word & 0xFFFF) != 0xA20F) return false;  // "cpuid" is 0F A2
  const auto leaf = static_cast<unsigned>(regs.rax);
  const auto subleaf = static_cast<unsigned>(regs.rcx);
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
  for (const FeatureBit& bit : hidden) {
    if (bit.leaf != leaf || (leaf == 7 && subleaf != 0)) continue;
    (bit.in_ecx ? ecx : ebx) &= ~(1u << bit.bit);
  }
  regs.rax = eax;
  regs.rbx = ebx;
  regs.rcx = ecx;
  regs.rdx = edx;
  regs.rip += 2;
  return ::ptrace(PTRACE_SETREGS, task, nullptr, &regs) == 0;
}

// Lets the traced program and its threads run, answering their CPUIDs,
// until the program ends; its exit status (128 plus a signal that ended it).
int trace_until_ended(pid_t program, const std::vector<FeatureBit>& hidden) {
  for (;;) {
    int status = 0;
    const pid_t task = ::waitpid(-1, &status, __WALL);
    if (task < 0) throw std::runtime_error("lost the traced program");
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (task != program) continue;  // a thread
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    int deliver = WSTOPSIG(status);
    // A new thread's start (an event, then its own SIGSTOP) passes; so does a CPUID answered.
    if ((status >> 16) != 0 || deliver == SIGSTOP ||
        (deliver == SIGSEGV && answer_cpuid(task, hidden))) {
      deliver = 0;
    }
    ::ptrace(PTRACE_CONT, task, nullptr, deliver);
  }
}

}  // namespace

const char* processor_models_unavailable() {
  if (under_emulator()) return "the emulator answers CPUID itself";
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    if ((line + " ").find(" cpuid_fault ") != std::string::npos) return nullptr;
    break;
  }
  return "the processor, or its hypervisor, has no CPUID faulting (cpuid_fault)";
}

int run_as_processor_model(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& hidden_flags,
                           const std::vector<std::string>& environment,
                           const std::string& output_file, int timeout_seconds) {
  std::vector<FeatureBit> hidden;
  for (const std::string& flag : hidden_flags) hidden.push_back(bit_of(flag));
  std::vector<std::string> words = arguments;
  // The sanitizers' leak check traces the program, which a traced program cannot be.
  std::string sanitizer_options = "ASAN_OPTIONS=detect_leaks=0";
  std::vector<std::string> variables = environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view given = *variable;
    if (given.starts_with("ASAN_OPTIONS=")) {
      sanitizer_options = std::string(given) + ":detect_leaks=0";
    } else {
      variables.emplace_back(given);
    }
  }
  variables.push_back(sanitizer_options);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const int output = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (output < 0) throw std::runtime_error("cannot write " + output_file);

  const pid_t program = ::fork();
  if (program == 0) {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output);
  if (program < 0) throw std::runtime_error("fork failed");
  int status = 0;
  // Stopped by its exec before its first instruction, unless it could not be traced.
  if (::waitpid(program, &status, 0) != program || !WIFSTOPPED(status)) {
    throw std::runtime_error("the program could not be traced (ptrace refused)");
  }
  ::ptrace(PTRACE_SETOPTIONS, program, nullptr, PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE);
  if (!make_cpuid_fault(program)) {
    ::kill(program, SIGKILL);
    ::waitpid(program, &status, 0);
    throw std::runtime_error("the system refused CPUID faulting for the program");
  }
  ::ptrace(PTRACE_CONT, program, nullptr, 0);

  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!ended_changed.wait_for(lock, std::chrono::seconds(timeout_seconds),
                                [&] { return ended; })) {
      ::kill(program, SIGKILL);
    }
  });
  int exit_status = -1;  // lost
  try {
    exit_status = trace_until_ended(program, hidden);
  } catch (const std::runtime_error&) {
    ::kill(program, SIGKILL);
  }
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  ended_changed.notify_one();
  watchdog.join();
  return exit_status;
}

}  // namespace zorvek::testing

#endif
