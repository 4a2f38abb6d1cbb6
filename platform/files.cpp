/*
 * Moves File handles between holders and splits or joins paths. Closing through close_file reports
 * a failed close, while the destructor and reset drop a handle silently. A moved-from or released
 * File holds -1, so nothing closes its handle twice.
 */
#include "platform/files.h"

#include "platform/files_shared.h"

namespace zorvek {
namespace {

#if defined(_WIN32)
constexpr const char* kPathSeparators = "\\/";  // the first: the one joined_path puts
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
    // reset drops what this File held before taking the other's handle; the position is copied
    // afterwards because reset marks it unknown.
    reset(other.handle_, std::move(other.path_));
    position_ = other.position_;
    other.handle_ = -1;
  }
  return *this;
}

// A file given up without close_file is one whose work failed or was only
// read: a failure of its close would tell nothing the run does not know.
File::~File() {
  if (is_open()) drop_system_handle(handle_);
}

void File::reset(std::intptr_t handle, std::string path) {
  if (is_open()) drop_system_handle(handle_);
  handle_ = handle;
  path_ = std::move(path);
  position_ = kUnknownPosition;
}

Status close_file(File& file) {
  if (!file.is_open()) return {};
  const std::string path = file.path();
  return close_system_handle(file.release(), path);
}

std::string joined_path(const std::string& directory_path, const std::string& name) {
  // ("", "a") or (".", "a") gives "a"; ("d", ".") gives "d"; ("d/", "a") gives "d/a"; ("d", "a")
  // gives "d/a" on POSIX.
  if (directory_path.empty() || directory_path == ".") return name;
  if (name == ".") return directory_path;
  const char last = directory_path.back();
  if (std::string_view(kPathSeparators).find(last) != std::string_view::npos) {
    return directory_path + name;
  }
  return directory_path + kPathSeparators[0] + name;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  if (slash == std::string::npos) return ".";
  // A leading separator is kept as the root: "/a" gives "/", "a/b" gives "a".
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of(kPathSeparators);
  // "d/a" gives "a"; "d/" gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::intptr_t File::release() {
  const std::intptr_t handle = handle_;
  handle_ = -1;
  return handle;
}

}  // namespace zorvek
