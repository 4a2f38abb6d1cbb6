#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/test_process.h"

namespace zorvek::testing {
namespace {

HANDLE handle_of(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// A path of the build, which is a Unix path when the tests run under Wine:
// Wine shows the Unix root as drive Z:.
std::wstring windows_path(const std::string& path) {
  std::wstring result = path.starts_with("/") ? L"Z:" : L"";
  for (char c : path) result += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return result;
}

HANDLE inheritable_file(const std::string& path, bool writing) {
  if (path == kClosedStream) return nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE handle =
      ::CreateFileW(windows_path(path).c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                    writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

// One try at starting binary; false, with the system's error code, if it did not start.
bool try_start(const char* binary, const std::string& directory, const std::string& input_file,
               const std::string& output_file, const std::string& errors_file,
               const std::string& fault_plan, ZorvekRun& run, DWORD& error) {
  HANDLE input = nullptr;
  HANDLE writing = nullptr;
  if (input_file.empty()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&input, &writing, &inherit, 0)) throw std::runtime_error("no pipe");
    ::SetHandleInformation(writing, HANDLE_FLAG_INHERIT, 0);
  } else {
    input = inheritable_file(input_file, false);
  }
  HANDLE output = inheritable_file(output_file, true);
  HANDLE errors = inheritable_file(errors_file, true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  std::wstring command = L"\"" + windows_path(binary) + L"\"";
  // The plan goes to the program alone: set for the start, taken back at once.
  const std::wstring plan(fault_plan.begin(), fault_plan.end());
  ::SetEnvironmentVariableW(L"ZORVEK_FAULTS", fault_plan.empty() ? nullptr : plan.c_str());
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        windows_path(directory).c_str(), &startup, &process);
  error = started ? 0 : ::GetLastError();
  ::SetEnvironmentVariableW(L"ZORVEK_FAULTS", nullptr);
  for (HANDLE handle : {input, output, errors}) {
    if (handle != nullptr) ::CloseHandle(handle);
  }
  if (!started) {
    if (writing != nullptr) ::CloseHandle(writing);
    return false;
  }
  ::CloseHandle(process.hThread);
  run.process = reinterpret_cast<std::intptr_t>(process.hProcess);
  if (writing != nullptr) run.input = reinterpret_cast<std::intptr_t>(writing);
  return true;
}

}  // namespace

ZorvekRun start_zorvek(const std::string& directory, const std::string& input_file,
                       const std::string& output_file, const std::string& errors_file,
                       const std::string& fault_plan) {
  // Wine now and then loses a new process before any of the program's own code runs
  // (system error 1359, seen once in some thousands of starts, more often under load).
  // Such a program has touched nothing, so it is started again, said on standard
  // error; a start that keeps failing ends the test.
  const char* binary = zorvek_binary(fault_plan);
  DWORD error = 0;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ZorvekRun run;
    if (try_start(binary, directory, input_file, output_file, errors_file, fault_plan, run,
                  error)) {
      return run;
    }
    std::fprintf(stderr, "start %d of %s failed with system error %lu\n", attempt, binary,
                 static_cast<unsigned long>(error));
    ::Sleep(1000);
  }
  throw std::runtime_error("cannot start " + std::string(binary) + ": system error " +
                           std::to_string(error));
}

void send_input(ZorvekRun& run, std::string_view text) {
  if (run.input == -1) return;
  DWORD written = 0;
  ::WriteFile(handle_of(run.input), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
  ::CloseHandle(handle_of(run.input));
  run.input = -1;
}

bool zorvek_ended(ZorvekRun& run) {
  if (run.ended) return true;
  if (::WaitForSingleObject(handle_of(run.process), 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  ::GetExitCodeProcess(handle_of(run.process), &code);
  ::CloseHandle(handle_of(run.process));
  run.ended = true;
  run.exit_status = static_cast<int>(code);
  return true;
}

int wait_for_zorvek(ZorvekRun& run, int timeout_seconds) {
  if (!run.ended &&
      ::WaitForSingleObject(handle_of(run.process), timeout_seconds * 1000) != WAIT_OBJECT_0) {
    kill_zorvek(run);
  }
  zorvek_ended(run);
  if (run.input != -1) ::CloseHandle(handle_of(run.input));
  run.input = -1;
  return run.exit_status;
}

void kill_zorvek(ZorvekRun& run) {
  if (run.ended) return;
  ::TerminateProcess(handle_of(run.process), 137);
  ::WaitForSingleObject(handle_of(run.process), INFINITE);
  zorvek_ended(run);
}

}  // namespace zorvek::testing
