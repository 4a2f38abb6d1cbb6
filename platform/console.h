#pragma once

#include <cstddef>
#include <string_view>

namespace zorvek {

// Whether standard output is a terminal (a console on Windows) that shows
// UTF-8: a UTF-8 locale, or the console's output code page 65001. Elsewhere,
// and when output goes to a file or pipe, the frame's single bytes are right.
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
// (flush them first); a failure is ignored, as the text is only a courtesy.
void write_to_terminal(std::string_view text);

}  // namespace zorvek
