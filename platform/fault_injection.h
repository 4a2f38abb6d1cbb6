#pragma once

#include <cstddef>
#include <cstdint>

// Hooks at the seam to the operating system where tests plant faults. The
// program the tests start as zorvek_faults is built with ZORVEK_FAULTS, and
// its hooks follow the plan in the environment variable ZORVEK_FAULTS (test
// machinery: testing/fault_plan.cpp says what a plan may hold); the shipped
// program is built without it, and every hook below is then an empty inline
// function that costs nothing.
namespace zorvek {

enum class Call : std::uint8_t {
  kOpen,
  kRead,
  kAppend,  // every write to a file
  kFlush,   // to disk
  kReplace,
  kTruncate,
  kLock,
  kMemory,   // an allocation
  kConsole,  // a write to standard output or error
  kThread,   // the start of a thread
  kStatx,    // the extended file status of a name (Linux)
  kClose,    // the close of a file, which some file systems fail with a write's error
  kKinds,
};

// What a call is to do instead of its work: fail with error (a system error
// number), or, for a write, take only short_bytes of it.
struct Injected {
  long error = 0;
  std::size_t short_bytes = 0;
  bool is_short = false;
};

#if defined(ZORVEK_FAULTS)
// Counts a call of kind and says what it is to do.
Injected injected_fault(Call kind);
// Counts a call that changed a file (what: "create", "write", "flush",
// "rename", "cut" or "remove"); tells it when the plan says so, and ends the
// process when the plan says so.
void file_changed(const char* what);
// What a power cut would lose: the files written since they were last
// flushed to disk. handle is a file descriptor or a Windows HANDLE.
void track_open(std::intptr_t handle, const char* path);
void track_write(std::intptr_t handle);
void track_flush(std::intptr_t handle);
void track_close(std::intptr_t handle);
void track_rename(const char* from, const char* to);
#else
inline Injected injected_fault(Call) { return {}; }
inline void file_changed(const char*) {}
inline void track_open(std::intptr_t, const char*) {}
inline void track_write(std::intptr_t) {}
inline void track_flush(std::intptr_t) {}
inline void track_close(std::intptr_t) {}
inline void track_rename(const char*, const char*) {}
#endif

}  // namespace zorvek
