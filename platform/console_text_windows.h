#pragma once

#include <string_view>

namespace zorvek {

// Writes UTF-8 text to a Windows console as UTF-16 (WriteConsoleW), so that
// it shows right whatever the console's code page; with line_ends each "\n"
// goes as "\r\n", as the C runtime writes text. Takes no memory from the heap,
// so that running out of memory can still be told. Returns false when the
// console did not take all of it.
bool write_to_console(void* console, std::string_view text, bool line_ends);

}  // namespace zorvek
