#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

// What the two systems' files have in common, below files.h.
namespace zorvek {

// Closes a file descriptor or a Windows HANDLE of the platform's files,
// opened as path; a failure of the close itself is reported.
Status close_system_handle(std::intptr_t handle, const std::string& path);

// The name of a scratch file beside name for the process numbered process:
// "<name>.zorvek-<process>.tmp", and "-<attempt>" before ".tmp" after the
// first attempt (when an earlier process with that number left one).
std::string scratch_name(const std::string& name, std::uint64_t process, int attempt);

// Whether name (a file name without its directory) is one that scratch_name
// makes for a file named base, and for which process: any number of up to
// ten digits, read at a width that holds them all on every system.
bool is_scratch_name(std::string_view base, std::string_view name, std::uint64_t& process);

// The directory part of path, with either kind of slash ("." for a bare name).
std::string directory_of(const std::string& path);

// The file name part of path.
std::string file_name_of(const std::string& path);

}  // namespace zorvek
