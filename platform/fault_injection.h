#pragma once

#include <cstddef>
#include <cstdint>

// Faults planted at the seam to the operating system, for tests only. The
// program the tests start as zorvek_faults is built with ZORVEK_FAULTS and
// reads its plan from the environment variable ZORVEK_FAULTS; the shipped
// program is built without it, and every hook below is then an empty inline
// function that costs nothing.
//
// The plan is a comma-separated list of items:
//   <call>:<k>:<fault>    the k-th call of that kind fails (k+ : from the k-th on)
//   crash:<k>             the process dies right after the k-th call that changes a file
//   powercut:<k>          as crash, but first every byte not yet flushed to disk is lost
//   report                each change to a file is told on standard error as it is made,
//                         "zorvek-change <k> <what>" (what: create, write, flush, cut,
//                         rename, remove); of the writes only every 1000th, as a run
//                         makes one per prime: for a real power cut to be placed and named
// <call> is open, read, append, flush, replace, truncate, lock, memory, console,
// thread or statx (the system's extended file status: fails as on systems
// before it);
// <fault> is EINTR, ENOSPC, EIO, EDQUOT, EACCES, EXDEV, EPERM, ENOMEM, #N (the
// system error number N as it is) or shortN (a write that takes only N bytes). On Windows the
// errors become the system's own codes (ERROR_DISK_FULL for ENOSPC, and so on).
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
