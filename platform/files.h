#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace zorvek {

// The line end of text files, as text mode writes it: "\r\n" on Windows.
#if defined(_WIN32)
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

// An open file of the operating system, closed when the holder goes.
struct File {
  std::intptr_t handle = -1;  // a file descriptor, or a Windows HANDLE

  File() = default;
  File(File&& other) noexcept : handle(other.handle) { other.handle = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  bool is_open() const { return handle != -1; }
};

enum class FileAccess {
  kRead,    // reading at any offset
  kAppend,  // every write goes to the end, created if missing; no reading
};

// Opens the data file path only if it is a regular file, and without waiting:
// a FIFO in its place would block an ordinary open forever. Sets missing when
// nothing has the name. Fails, naming the file, when it is anything but a
// regular file, or a symbolic link to nothing (whose target it names).
Status open_data_file(const char* path, FileAccess access, File& file, bool& missing);

// Closes file (if open) and reports a failure of the close itself, which on
// some file systems is the first news of a failed write.
Status close_file(File& file, const char* name);

// The size of the open file name.
Status file_size(const File& file, const char* name, std::uint64_t& size);

// Reads up to size bytes at offset into buffer; got is 0 only at the end.
Status read_at(const File& file, const char* name, std::uint64_t offset, char* buffer,
               std::size_t size, std::size_t& got);

// Appends data to a file opened for appending, whose size the caller knows to
// be end, with one write per call unless the system takes only a part.
Status append_to(const File& file, const char* name, const char* data, std::size_t size,
                 std::uint64_t end);

// Cuts the file path back to its first size bytes, through a handle of its
// own (one that only appends cannot cut).
Status cut_file(const char* path, std::uint64_t size);

// Replaces path by a file holding content, so that readers and a crash see
// either the old or the new file, never a half-written one: the bytes go to
// "<path>.tmp" in the same directory, are flushed to disk, then put in the
// place of path in one step. A link or a FIFO in the temporary's place is
// neither followed nor waited for. On failure the old file is left as it was.
Status replace_file(const char* path, std::string_view content);

// Whether replace_file(path) can create its temporary: it is created and
// removed again. Fails with the system's reason.
Status check_replaceable(const char* path);

// Takes an exclusive lock, without waiting, on the current directory or on
// the file path, that lasts as long as the process, however it ends. Fails
// with held_message when another process holds it.
Status lock_directory_for_run(const char* held_message);
Status lock_file_for_run(const char* path, const char* held_message);

// The current directory, to name it in a message.
std::string current_directory();

// "<action> von <name>: Datei nicht gefunden".
Status missing_file_error(std::string_view action, std::string_view name);

}  // namespace zorvek
