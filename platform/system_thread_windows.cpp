#include <process.h>
#include <windows.h>

#include <cstdint>

#include "platform/fault_injection.h"
#include "platform/system_thread.h"

namespace zorvek {
namespace {

// The thread's stack, reserved when the thread starts (Windows sets no limit
// on a process's address space that a reservation could meet); the
// sanitizers are not built for Windows.
constexpr unsigned kStackBytes = 256 << 10;

struct Entry {
  void (*function)(void*);
  void* argument;
};

unsigned __stdcall run_entry(void* argument) {
  const auto* entry = static_cast<Entry*>(argument);
  entry->function(entry->argument);
  return 0;
}

}  // namespace

struct SystemThread::Handle {
  HANDLE thread = nullptr;
  Entry entry{};
};

SystemThread::SystemThread() : handle_(std::make_unique<Handle>()) {}

SystemThread::~SystemThread() { join(); }

bool SystemThread::start(void (*entry)(void*), void* argument) {
  if (injected_fault(Call::kThread).error != 0) return false;
  handle_->entry = {entry, argument};
  // _beginthreadex, not CreateThread: the C runtime sets up the thread for itself.
  const std::uintptr_t handle = ::_beginthreadex(nullptr, kStackBytes, run_entry, &handle_->entry,
                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  handle_->thread = reinterpret_cast<HANDLE>(handle);
  return handle != 0;
}

void SystemThread::join() {
  if (handle_->thread == nullptr) return;
  ::WaitForSingleObject(handle_->thread, INFINITE);
  ::CloseHandle(handle_->thread);
  handle_->thread = nullptr;
}

bool SystemThread::running() const { return handle_->thread != nullptr; }

}  // namespace zorvek
