#pragma once

namespace zorvek {

// Carries one run of the program from banner to summary on standard input and
// output, with the data files in the current directory. Returns the exit
// status: 0 after a complete run, 1 after an error (running out of memory
// included), which has then been told on standard error with the files left
// sound; 128 plus the signal's number (130 for Ctrl-C; 130 for each console
// event on Windows) when a stop was requested, which ends a generation run
// cleanly after the prime being written, with the count file, a notice and
// the summary.
int run_program();

}  // namespace zorvek
