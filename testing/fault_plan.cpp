// The fault plan of a test build: which calls fail, and when the process
// dies. Allocates nothing itself, so that it can also fail allocations.
//
// The plan, read from the environment variable ZORVEK_FAULTS, is a
// comma-separated list of items:
//   <call>:<k>:<fault>    the k-th call of that kind fails (k+ : from the k-th on)
//   crash:<k>             the process dies right after the k-th call that changes a file
//   powercut:<k>          as crash, but first every byte not yet flushed to disk is lost
//   report                each change to a file is told on standard error as it is made,
//                         "zorvek-change <k> <what>" (what: create, write, flush, cut,
//                         rename, remove); of the writes only every 1000th, as a run
//                         makes one per prime: for a real power cut to be placed and named
//   tell                  each planted fault is told on standard error as it is handed
//                         out, "zorvek-fault <call>:<k>": a test knows the call was made
// <call> is open, read, append, flush, replace, truncate, lock, memory, console,
// thread, statx (the system's extended file status: fails as on systems
// before it) or close (the file is closed all the same, as the system does);
// <fault> is EINTR, ENOSPC, EIO, EDQUOT, EACCES, EXDEV, EPERM, ENOMEM, #N (the
// system error number N as it is) or shortN (a write that takes only N bytes). On Windows the
// errors become the system's own codes (ERROR_DISK_FULL for ENOSPC, and so on).
#include "testing/fault_plan.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/fault_injection.h"
#include "testing/fault_plan_system.h"

namespace zorvek {
namespace {

struct PlannedFault {
  Call kind;
  long first;    // the first call (counted from 1) that fails
  bool from_on;  // and every call after it
  Injected fault;
};

struct Plan {
  PlannedFault faults[16];
  int fault_count = 0;
  long crash_after = 0;    // changes; 0: never
  bool power_cut = false;  // lose what was not flushed before dying
  bool report = false;     // tell each change on standard error
  bool tell = false;       // tell each planted fault on standard error
};

constexpr const char* kKindNames[] = {"open", "read",   "append",  "flush",  "replace", "truncate",
                                      "lock", "memory", "console", "thread", "statx",   "close"};
static_assert(sizeof kKindNames / sizeof kKindNames[0] == static_cast<int>(Call::kKinds));

bool starts(const char*& text, const char* word) {
  const std::size_t length = std::strlen(word);
  if (std::strncmp(text, word, length) != 0) return false;
  text += length;
  return true;
}

long number(const char*& text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  text = end;
  return value;
}

// Reads one item of the plan at text; false when it is no item.
bool parse_item(const char*& text, Plan& plan) {
  if (starts(text, "report")) return (plan.report = true);
  if (starts(text, "tell")) return (plan.tell = true);
  if (starts(text, "crash:") || (starts(text, "powercut:") && (plan.power_cut = true))) {
    plan.crash_after = number(text);
    return plan.crash_after > 0;
  }
  for (int kind = 0; kind < static_cast<int>(Call::kKinds); ++kind) {
    const char* at = text;
    if (!starts(at, kKindNames[kind]) || *at++ != ':') continue;
    PlannedFault planned{static_cast<Call>(kind), number(at), false, {}};
    if (*at == '+') {
      planned.from_on = true;
      ++at;
    }
    if (*at++ != ':' || planned.first < 1 || plan.fault_count == 16) return false;
    if (starts(at, "short")) {
      planned.fault.is_short = true;
      planned.fault.short_bytes = static_cast<std::size_t>(number(at));
    } else if (*at == '#') {
      ++at;
      planned.fault.error = number(at);  // a system error number as it is
    } else {
      const char* name = at;
      while (*at != '\0' && *at != ',') ++at;
      planned.fault.error = system_error_named(name, static_cast<std::size_t>(at - name));
    }
    if (planned.fault.error == 0 && !planned.fault.is_short) return false;
    plan.faults[plan.fault_count++] = planned;
    text = at;
    return true;
  }
  return false;
}

Plan parsed(const char* text) {
  Plan result;
  while (text != nullptr && *text != '\0') {
    if (!parse_item(text, result)) {
      write_fault_note("ZORVEK_FAULTS: unreadable plan");
      std::_Exit(97);
    }
    if (*text == ',') ++text;
  }
  return result;
}

Plan& current_plan() {
  static Plan from_the_environment = parsed(std::getenv("ZORVEK_FAULTS"));
  return from_the_environment;
}
const Plan& plan() { return current_plan(); }

std::atomic<long> calls[static_cast<int>(Call::kKinds)];
std::atomic<long> changes{0};

// The files written since they were last flushed: what a power cut loses.
struct Tracked {
  std::intptr_t handle;  // -1 once closed
  char path[1024];
  std::uint64_t flushed_size;
  bool written;
};
std::mutex tracked_mutex;
Tracked tracked[32];
int tracked_count = 0;

Tracked* find(std::intptr_t handle) {
  for (int i = 0; i < tracked_count; ++i) {
    if (tracked[i].handle == handle) return &tracked[i];
  }
  return nullptr;
}

// Tells "<head><number><after>" on standard error, allocating nothing.
void tell_numbered(const char* head, long number, const char* after) {
  char note[96] = {};
  std::strncpy(note, head, 40);
  char digits[24];
  int length = 0;
  for (long rest = number; length == 0 || rest > 0; rest /= 10) {
    digits[length++] = static_cast<char>('0' + rest % 10);
  }
  std::size_t at = std::strlen(note);
  while (length > 0) note[at++] = digits[--length];
  std::strncat(note, after, sizeof note - at - 1);
  write_fault_note(note);
}

}  // namespace

void plan_faults(const char* text) {
  current_plan() = parsed(text);
  for (std::atomic<long>& count : calls) count = 0;
}

Injected injected_fault(Call kind) {
  const Plan& planned = plan();
  const long call = ++calls[static_cast<int>(kind)];
  for (int i = 0; i < planned.fault_count; ++i) {
    const PlannedFault& fault = planned.faults[i];
    if (fault.kind == kind && (call == fault.first || (fault.from_on && call > fault.first))) {
      if (planned.tell) {
        char head[40] = "zorvek-fault ";
        std::strncat(head, kKindNames[static_cast<int>(kind)], 16);
        std::strncat(head, ":", 2);
        tell_numbered(head, call, "");
      }
      return fault.fault;
    }
  }
  return {};
}

namespace {

// Tells change number change, of kind what, on standard error.
void report_change(long change, const char* what) {
  char after[24] = " ";
  std::strncat(after, what, sizeof after - 2);
  tell_numbered("zorvek-change ", change, after);
}

}  // namespace

void file_changed(const char* what) {
  const Plan& planned = plan();
  const long change = ++changes;
  static std::atomic<long> writes{0};
  if (planned.report && (std::strcmp(what, "write") != 0 || ++writes % 1000 == 0)) {
    report_change(change, what);
  }
  if (planned.crash_after == 0 || change != planned.crash_after) return;
  if (planned.power_cut) {
    std::lock_guard lock(tracked_mutex);
    for (int i = 0; i < tracked_count; ++i) {
      if (tracked[i].written)
        lose_unflushed(tracked[i].handle, tracked[i].path, tracked[i].flushed_size);
    }
  }
  die_at_once();
}

void track_open(std::intptr_t handle, const char* path) {
  std::lock_guard lock(tracked_mutex);
  Tracked* entry = find(handle);
  if (entry == nullptr) {
    if (tracked_count == 32) return;
    entry = &tracked[tracked_count++];
  }
  entry->handle = handle;
  std::strncpy(entry->path, path, sizeof entry->path - 1);
  entry->path[sizeof entry->path - 1] = '\0';
  entry->flushed_size = size_of(handle);
  entry->written = false;
}

void track_write(std::intptr_t handle) {
  std::lock_guard lock(tracked_mutex);
  if (Tracked* entry = find(handle)) entry->written = true;
}

void track_flush(std::intptr_t handle) {
  std::lock_guard lock(tracked_mutex);
  if (Tracked* entry = find(handle)) {
    entry->flushed_size = size_of(handle);
    entry->written = false;
  }
}

void track_close(std::intptr_t handle) {
  std::lock_guard lock(tracked_mutex);
  // What was not flushed stays lost to a power cut: the entry stays, by path.
  if (Tracked* entry = find(handle)) entry->handle = -1;
}

void track_rename(const char* from, const char* to) {
  std::lock_guard lock(tracked_mutex);
  for (int i = 0; i < tracked_count; ++i) {
    if (std::strcmp(tracked[i].path, from) == 0) {
      std::strncpy(tracked[i].path, to, sizeof tracked[i].path - 1);
    } else if (std::strcmp(tracked[i].path, to) == 0) {
      tracked[i].written = false;  // the file that had the name is gone
    }
  }
}

}  // namespace zorvek

// Allocations fail as planned, as memory would run out.
void* operator new(std::size_t size) {
  if (zorvek::injected_fault(zorvek::Call::kMemory).error != 0) throw std::bad_alloc();
  if (void* memory = std::malloc(size > 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
