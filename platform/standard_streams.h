#pragma once

#include <string_view>

#include "platform/status.h"

namespace zorvek {

enum class StandardStream { kOutput, kErrors };

// Writes all of bytes to standard output or standard error at once,
// retrying interrupted and partial writes, each "\n" as the system's line
// end (CR LF on Windows, as text mode writes it); to a Windows console the
// text, UTF-8, goes as UTF-16. Allocates nothing. Fails with the system's reason
// (path "stdout" or "stderr"), for instance when the disk behind a
// redirection is full or a pipe's reader is gone.
Status write_standard(StandardStream stream, std::string_view bytes);

}  // namespace zorvek
