#include "platform/files.h"

#include "platform/files_shared.h"

namespace zorvek {

File::File(File&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), position_(other.position_) {
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    reset(other.handle_, std::move(other.path_));
    position_ = other.position_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (is_open()) close_system_handle(handle_, path_);
}

void File::reset(std::intptr_t handle, std::string path) {
  if (is_open()) close_system_handle(handle_, path_);
  handle_ = handle;
  path_ = std::move(path);
  position_ = kUnknownPosition;
}

Status close_file(File& file) {
  if (!file.is_open()) return {};
  const std::string path = file.path();
  return close_system_handle(file.release(), path);
}

std::string scratch_name(const std::string& path, unsigned long process, int attempt) {
  std::string name = path + ".zorvek-" + std::to_string(process);
  if (attempt > 0) {
    name += '-';
    name += std::to_string(attempt);
  }
  return name + ".tmp";
}

std::intptr_t File::release() {
  const std::intptr_t handle = handle_;
  handle_ = -1;
  return handle;
}

}  // namespace zorvek
