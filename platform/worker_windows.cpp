#include <process.h>
#include <windows.h>

#include "platform/worker.h"

namespace zorvek {
namespace {

// The work's stack, reserved when the thread starts (Windows sets no limit
// on a process's address space that a reservation could meet); the
// sanitizers are not built for Windows.
constexpr unsigned kStackBytes = 256 << 10;

}  // namespace

struct Worker::Thread {
  HANDLE thread = nullptr;
  bool failed = false;  // written by the work, read after the join
  std::function<void()> work;
};

namespace {

unsigned __stdcall run_work(void* argument) {
  auto* thread = static_cast<Worker::Thread*>(argument);
  try {
    thread->work();
  } catch (...) {
    thread->failed = true;
  }
  return 0;
}

}  // namespace

Worker::Worker() : thread_(std::make_unique<Thread>()) {}

Worker::~Worker() { stop(); }

bool Worker::start(std::function<void()> work) {
  join();
  if (stop_asked()) return false;
  thread_->work = std::move(work);
  thread_->failed = false;
  // _beginthreadex, not CreateThread: the C runtime sets up the thread for itself.
  const std::uintptr_t handle = ::_beginthreadex(nullptr, kStackBytes, run_work, thread_.get(),
                                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  thread_->thread = reinterpret_cast<HANDLE>(handle);
  return handle != 0;
}

void Worker::join() {
  if (thread_->thread == nullptr) return;
  ::WaitForSingleObject(thread_->thread, INFINITE);
  ::CloseHandle(thread_->thread);
  thread_->thread = nullptr;
}

bool Worker::started() const { return thread_->thread != nullptr; }

bool Worker::failed() const { return thread_->failed; }

}  // namespace zorvek
