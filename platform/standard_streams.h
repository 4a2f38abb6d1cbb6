#pragma once

#include <cstddef>
#include <string_view>

#include "platform/status.h"

namespace zorvek {

enum class StandardStream { kOutput, kErrors };

// Opens the null device on each standard stream (input, output, errors)
// that is closed when the process starts, as a parent that closed them may
// start it (cron, a service): no file the program opens afterwards can then
// take a standard stream's place, where a message for standard error would
// land in it. Call before any file is opened. A write to an output stream
// that was closed still fails, with kClosed.
void open_closed_standard_streams();

// Writes all of bytes to standard output or standard error at once,
// retrying interrupted and partial writes, each "\n" as the system's line
// end (CR LF on Windows, as text mode writes it); to a Windows console the
// text, UTF-8, goes as UTF-16. A stream the parent left non-blocking is
// waited on while it has no room. Allocates nothing while the writes succeed.
// Fails with the system's reason (path "stdout" or "stderr"), for instance
// when the disk behind a redirection is full or a pipe's reader is gone; the
// failure's Status takes memory (std::bad_alloc when there is none).
Status write_standard(StandardStream stream, std::string_view bytes);

// Reads from standard input into buffer what is there, at most size bytes
// (size above 0), waiting until there is something: also on an input the
// parent left non-blocking. got is their count, 0 at the end of the input.
// On Windows one byte at a time, through the C runtime in text mode, as the
// C++ streams read it (CR LF comes as "\n"). Fails with the system's reason
// (path "stdin").
Status read_standard_input(char* buffer, std::size_t size, std::size_t& got);

}  // namespace zorvek
