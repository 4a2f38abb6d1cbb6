#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

// What the two systems' files have in common, below files.h.
namespace zorvek {

// Closes a file descriptor or a Windows HANDLE of the platform's files,
// opened as path; a failure of the close itself is reported.
Status close_system_handle(std::intptr_t handle, const std::string& path);

// The name of a scratch file beside path for the process numbered process:
// "<path>.zorvek-<process>.tmp", and "-<attempt>" before ".tmp" after the
// first attempt (when an earlier process with that number left one).
std::string scratch_name(const std::string& path, unsigned long process, int attempt);

}  // namespace zorvek
