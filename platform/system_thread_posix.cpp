#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "platform/fault_injection.h"
#include "platform/system_thread.h"

namespace zorvek {
namespace {

// Whether the sanitizers' runtime is in: GCC says so in one way, Clang in
// another.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORVEK_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZORVEK_SANITIZED_BUILD 1
#endif
#endif

// The thread's stack: deep enough for the sieve and the kernels, whose data
// lie on the heap; the sanitizers' frames are several times larger.
#if defined(ZORVEK_SANITIZED_BUILD)
constexpr std::size_t kStackBytes = 4 << 20;
#else
constexpr std::size_t kStackBytes = 256 << 10;
#endif

struct Entry {
  void (*function)(void*);
  void* argument;
};

void* run_entry(void* argument) {
  const auto* entry = static_cast<Entry*>(argument);
  entry->function(entry->argument);
  return nullptr;
}

}  // namespace

struct SystemThread::Handle {
  void* mapping = nullptr;  // the stack, a guard page below it
  std::size_t mapping_bytes = 0;
  std::size_t guard_bytes = 0;
  pthread_t thread{};
  bool running = false;
  Entry entry{};
};

SystemThread::SystemThread() : handle_(std::make_unique<Handle>()) {
  const long page = ::sysconf(_SC_PAGESIZE);
  handle_->guard_bytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
  handle_->mapping_bytes = kStackBytes + handle_->guard_bytes;
  void* mapping = ::mmap(nullptr, handle_->mapping_bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  handle_->mapping = mapping;
  // A stack that overflows meets the guard page, not the heap. Without it
  // the thread still runs, unguarded as the main thread's neighbours are.
  static_cast<void>(::mprotect(mapping, handle_->guard_bytes, PROT_NONE));
}

SystemThread::~SystemThread() {
  join();
  ::munmap(handle_->mapping, handle_->mapping_bytes);
}

bool SystemThread::start(void (*entry)(void*), void* argument) {
  if (injected_fault(Call::kThread).error != 0) return false;
  handle_->entry = {entry, argument};
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  char* stack = static_cast<char*>(handle_->mapping) + handle_->guard_bytes;
  const bool started =
      ::pthread_attr_setstack(&attributes, stack, kStackBytes) == 0 &&
      ::pthread_create(&handle_->thread, &attributes, run_entry, &handle_->entry) == 0;
  ::pthread_attr_destroy(&attributes);
  handle_->running = started;
  return started;
}

void SystemThread::join() {
  if (!handle_->running) return;
  ::pthread_join(handle_->thread, nullptr);
  handle_->running = false;
}

bool SystemThread::running() const { return handle_->running; }

}  // namespace zorvek
