#include "platform/files.h"

#include "platform/files_shared.h"

namespace zorvek {
namespace {

#if defined(_WIN32)
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

}  // namespace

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

// A file given up without close_file is one whose work failed or was only
// read: a failure of its close would tell nothing the run does not know.
File::~File() {
  if (is_open()) static_cast<void>(close_system_handle(handle_, path_));
}

void File::reset(std::intptr_t handle, std::string path) {
  if (is_open()) static_cast<void>(close_system_handle(handle_, path_));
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

bool is_scratch_name(std::string_view base, std::string_view name, unsigned long& process) {
  constexpr std::string_view kMiddle = ".zorvek-";
  constexpr std::string_view kEnd = ".tmp";
  if (!name.starts_with(base) || !name.ends_with(kEnd)) return false;
  name.remove_prefix(base.size());
  name.remove_suffix(kEnd.size());
  if (!name.starts_with(kMiddle)) return false;
  name.remove_prefix(kMiddle.size());
  // <process>, or <process>-<attempt>: digits only, and something in each part.
  const std::size_t dash = name.find('-');
  const std::string_view number = name.substr(0, dash);
  const std::string_view attempt = dash == std::string_view::npos ? "0" : name.substr(dash + 1);
  const auto digits_only = [](std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits_only(number) || !digits_only(attempt)) return false;
  process = std::stoul(std::string(number));
  return true;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::intptr_t File::release() {
  const std::intptr_t handle = handle_;
  handle_ = -1;
  return handle;
}

}  // namespace zorvek
