#pragma once

// What the fault plan of a test build needs of the system it runs on.
#include <cstddef>
#include <cstdint>

namespace zorvek {

// The system's error number for one of the names a plan uses (EINTR, ENOSPC,
// EIO, EDQUOT, EACCES, EPERM, EXDEV, ENOMEM); 0 for an unknown name.
long system_error_named(const char* name, std::size_t length);

// Writes note and a line end to standard error.
void write_fault_note(const char* note);

// Ends the process at once, as a crash would: no handler, no flush.
[[noreturn]] void die_at_once();

// The size of the open file handle (0 if unknown).
std::uint64_t size_of(std::intptr_t handle);

// Cuts the file back to flushed_size, through handle if it is still open
// (not -1), else through path: what a power cut leaves of bytes never
// flushed. Never makes a file longer.
void lose_unflushed(std::intptr_t handle, const char* path, std::uint64_t flushed_size);

}  // namespace zorvek
