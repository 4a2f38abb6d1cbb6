#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/status.h"

namespace zorvek {

// German text for an errno value, as shown to the user after the file name.
std::string system_reason(int error_number);

// "<action> von <file_name>: <reason>", the common form of a file error.
Status file_error(std::string_view action, std::string_view file_name, int error_number);

// Opens the data file path with flags (O_RDONLY, or O_WRONLY | O_APPEND and
// maybe O_CREAT) only if it is a regular file, and without waiting: a FIFO
// in its place would block an ordinary open forever. Sets fd, or sets missing
// when nothing has the name. Fails, naming the file, when it is anything but
// a regular file, or a symbolic link to nothing (whose target it names).
Status open_data_file(const char* path, int flags, int& fd, bool& missing);

// Writes all of data to fd at offset, retrying partial and interrupted writes.
// For a file opened for appending, the data goes to its end whatever the
// offset; callers pass the end they know. Fails with a message naming
// file_name and the system's reason.
Status write_all(int fd, const char* data, std::size_t size, std::uint64_t offset,
                 std::string_view file_name);

// Reads a whole file of at most max_size bytes into content, opened as
// open_data_file does. A missing file sets missing and succeeds; a larger
// file fails.
Status read_small_file(const char* path, std::size_t max_size, std::string& content, bool& missing);

// Replaces path by a file holding content, so that readers and a crash see
// either the old or the new file, never a half-written one: the bytes go to
// "<path>.tmp" in the same directory, are flushed to disk, then renamed over path.
// On failure the old file is left as it was.
Status replace_file(const char* path, std::string_view content);

}  // namespace zorvek
