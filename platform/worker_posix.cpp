#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

#include "platform/worker.h"

namespace zorvek {
namespace {

// The work's stack: deep enough for the sieve and the kernels, whose data
// lie on the heap; the sanitizers' frames are several times larger.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackBytes = 4 << 20;
#else
constexpr std::size_t kStackBytes = 256 << 10;
#endif

}  // namespace

struct Worker::Thread {
  void* mapping = nullptr;  // the stack, a guard page below it
  std::size_t mapping_bytes = 0;
  std::size_t guard_bytes = 0;
  pthread_t thread{};
  bool running = false;
  bool failed = false;  // written by the work, read after the join
  std::function<void()> work;
};

namespace {

void* run_work(void* argument) {
  auto* thread = static_cast<Worker::Thread*>(argument);
  try {
    thread->work();
  } catch (...) {
    thread->failed = true;
  }
  return nullptr;
}

}  // namespace

Worker::Worker() : thread_(std::make_unique<Thread>()) {
  const long page = ::sysconf(_SC_PAGESIZE);
  thread_->guard_bytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
  thread_->mapping_bytes = kStackBytes + thread_->guard_bytes;
  void* mapping = ::mmap(nullptr, thread_->mapping_bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  thread_->mapping = mapping;
  // A stack that overflows meets the guard page, not the heap.
  static_cast<void>(::mprotect(mapping, thread_->guard_bytes, PROT_NONE));
}

Worker::~Worker() {
  stop();
  ::munmap(thread_->mapping, thread_->mapping_bytes);
}

bool Worker::start(std::function<void()> work) {
  join();
  if (stop_asked()) return false;
  thread_->work = std::move(work);
  thread_->failed = false;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  char* stack = static_cast<char*>(thread_->mapping) + thread_->guard_bytes;
  const bool started =
      ::pthread_attr_setstack(&attributes, stack, kStackBytes) == 0 &&
      ::pthread_create(&thread_->thread, &attributes, run_work, thread_.get()) == 0;
  ::pthread_attr_destroy(&attributes);
  thread_->running = started;
  return started;
}

void Worker::join() {
  if (!thread_->running) return;
  ::pthread_join(thread_->thread, nullptr);
  thread_->running = false;
}

bool Worker::started() const { return thread_->running; }

bool Worker::failed() const { return thread_->failed; }

}  // namespace zorvek
