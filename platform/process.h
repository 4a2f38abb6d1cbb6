#pragma once

namespace zorvek {

// Sets up the process as the program needs it: past a file size limit, a
// write then fails with an error instead of ending the process.
void prepare_process();

// Writes text, a line of its own with its line end, to standard error
// without allocating any memory: for when there is none.
void write_error_line(const char* text);

}  // namespace zorvek
