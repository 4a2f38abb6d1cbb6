#pragma once

#include <ostream>

#include "platform/console.h"

namespace zorvek {

// The three banner lines, each followed by a line end. The frame is drawn with
// the single-byte double-line box characters 0xC9 0xCD 0xBB 0xBA 0xC8 0xBC, or
// with the same characters in UTF-8 when utf8 is set (console_uses_utf8: a
// UTF-8 terminal, or any Windows console, which gets them as UTF-16).
void print_banner(std::ostream& console, bool utf8);

}  // namespace zorvek
