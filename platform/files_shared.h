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

// Closes a file descriptor or HANDLE that is given up: the outcome of the
// close is not looked at.
void drop_system_handle(std::intptr_t handle);

// The directory part of path, with either kind of slash ("." for a bare name).
std::string directory_of(const std::string& path);

// The file name part of path.
std::string file_name_of(const std::string& path);

}  // namespace zorvek
