#pragma once

#include <cstdint>

namespace zorvek {

// Sets up the process as the program needs it, before anything else (no
// thread may run yet): a standard stream that was closed at start is opened
// on the null device (open_closed_standard_streams), a request to stop that
// the parent blocked is unblocked (unblock_stop_requests), and past a file
// size limit or into a pipe whose reader is gone a write fails with an
// error instead of ending the process.
void prepare_process();

// This process's number.
std::uint64_t this_process();

// Whether the process numbered process is running here (or may be: one of
// another user's, which this one may not look at). A number no process of
// this system can have is none.
bool process_is_running(std::uint64_t process);

// Writes text, a line of its own with its line end, to standard error
// without allocating any memory: for when there is none.
void write_error_line(const char* text);

}  // namespace zorvek
