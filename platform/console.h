#pragma once

#include <cstddef>
#include <string_view>

namespace zorvek {

// Whether the program's texts on standard output may hold UTF-8: a terminal
// whose locale names UTF-8 or no character set at all (none is set, or
// only "C" or "POSIX"), or a Windows console (which gets every text as
// UTF-16, write_standard). A terminal whose locale names another character
// set, and output to a file or pipe, get the frame's single bytes.
bool console_uses_utf8();

// Whether standard output is a terminal (a console on Windows), not a file or
// a pipe.
bool output_is_terminal();

// Whether the program may write to the terminal on standard output without
// being stopped: it is in the terminal's foreground (always so on Windows).
bool output_in_foreground();

// The columns of the terminal on standard output; 80 when it does not say.
std::size_t terminal_width();

// Writes text to standard output at once, past the C++ streams' buffers
// (flush them first); to a Windows console as UTF-16, as write_standard
// does. A failure is ignored, as the text is only a courtesy.
void write_to_terminal(std::string_view text);

// Call when the dialogue has ended, however it ended. On Windows, when the
// console was made for this process alone (zorvek.exe started from Explorer:
// its window vanishes with the process) and the dialogue ran on it, writes
// prompt (a line, UTF-8) to the console and waits for Enter there, so that
// the last lines, an error message too, can be read. Started
// from a console program (cmd, PowerShell), or with standard input or output a
// pipe or a file, it returns at once. The environment variable
// ZORVEK_WAIT_FOR_ENTER set to 1 or 0 makes the choice instead (for tests:
// a process started from a shell never has a console of its own). Elsewhere
// it returns at once.
void wait_before_console_closes(std::string_view prompt);

}  // namespace zorvek
