#pragma once

namespace zorvek {

// Whether standard output is a terminal (a console on Windows) that shows
// UTF-8: a UTF-8 locale, or the console's output code page 65001. Elsewhere,
// and when output goes to a file or pipe, the frame's single bytes are right.
bool console_uses_utf8();

}  // namespace zorvek
