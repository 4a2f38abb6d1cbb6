#include <sys/ioctl.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/files.h"
#include "platform/files_shared.h"
#include "platform/posix_calls.h"
#include "platform/posix_errors.h"

namespace zorvek {
namespace {

int fd_of(const File& file) { return static_cast<int>(file.handle()); }

// The code for a file of this mode that is no regular file.
Code kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return Code::kIsDirectory;
  if (S_ISFIFO(mode)) return Code::kIsFifo;
  if (S_ISSOCK(mode)) return Code::kIsSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Code::kIsDevice;
  return Code::kNotRegularFile;
}

// Why opening path failed with error_number: a link to nothing is told as
// such, with its target.
Status open_error(const std::string& path, int error_number) {
  struct stat link;
  if ((error_number == ENOENT || error_number == EEXIST) && ::lstat(path.c_str(), &link) == 0 &&
      S_ISLNK(link.st_mode)) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    return Status::system(Code::kDanglingLink, Operation::kOpen, path, error_number,
                          std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0));
  }
  return posix::error(Operation::kOpen, path, error_number);
}

// Writes all of data at offset (ignored for a file opened to append),
// retrying partial and interrupted writes.
Status write_all(int fd, const std::string& path, std::string_view data, std::uint64_t offset) {
  while (!data.empty()) {
    const ssize_t written =
        posix::write_at(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return posix::error(Operation::kWrite, path, errno);
    }
    if (written == 0) return posix::error(Operation::kWrite, path, EIO);
    data.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

Status flush_fd(int fd, const std::string& path) {
  while (posix::flush(fd) != 0) {
    if (errno != EINTR) return posix::error(Operation::kFlush, path, errno);
  }
  return {};
}

// The directory part of path ("." for a bare name).
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a scratch file beside path with a name no other process uses, for
// writing; fails as making a file there fails.
Status make_scratch_file(const std::string& path, std::string& scratch, int& fd) {
  for (int attempt = 0;; ++attempt) {
    scratch = scratch_name(path, static_cast<unsigned long>(::getpid()), attempt);
    fd = posix::open_file(scratch.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd >= 0) return {};
    if (errno == EINTR) {
      --attempt;
      continue;
    }
    // Left by an earlier process that had the same number: not ours to touch.
    if (errno == EEXIST && attempt < 100) continue;
    return posix::error(Operation::kCreate, path, errno);
  }
}

// The flags of path that keep its name where it is: immutable or
// append-only (only_append: append-only alone, which binds a directory);
// false where the file system keeps no such flags.
bool name_is_fixed(const std::string& path, bool only_append) {
#if defined(__linux__)
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  long flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  ::close(fd);
  return (flags & (only_append ? FS_APPEND_FL : FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
#else
  static_cast<void>(path);
  static_cast<void>(only_append);
  return false;
#endif
}

}  // namespace

Status close_system_handle(std::intptr_t handle, const std::string& path) {
  if (posix::close_file(static_cast<int>(handle)) != 0 && errno != EINTR) {
    return posix::error(Operation::kWrite, path, errno);
  }
  return {};
}

Status open_file(const std::string& path, OpenMode mode, File& file) {
  int flags = O_RDONLY;
  if (mode == OpenMode::kUpdate) flags = O_RDWR | O_APPEND;
  if (mode == OpenMode::kCreate) flags = O_RDWR | O_APPEND | O_CREAT | O_EXCL;
  int fd = -1;
  do {
    fd = posix::open_file(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return open_error(path, errno);
  File opened;
  opened.reset(fd, path);
  struct stat info;
  if (::fstat(fd, &info) != 0) return posix::error(Operation::kOpen, path, errno);
  if (!S_ISREG(info.st_mode)) return Status::system(kind_of(info.st_mode), Operation::kOpen, path);
  // A regular file never blocks; the flag goes so that nothing else sees it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file = std::move(opened);
  return {};
}

Status file_size(const File& file, std::uint64_t& size) {
  struct stat info;
  if (::fstat(fd_of(file), &info) != 0) return posix::error(Operation::kRead, file.path(), errno);
  size = static_cast<std::uint64_t>(info.st_size);
  return {};
}

Status read_at(const File& file, std::uint64_t offset, char* buffer, std::size_t size,
               std::size_t& got) {
  for (;;) {
    const ssize_t read = posix::read_at(fd_of(file), buffer, size, static_cast<off_t>(offset));
    if (read >= 0) {
      got = static_cast<std::size_t>(read);
      return {};
    }
    if (errno != EINTR) return posix::error(Operation::kRead, file.path(), errno);
  }
}

Status append(const File& file, std::string_view data, std::uint64_t end) {
  // Opened to append, every write goes to the end whatever the offset says.
  return write_all(fd_of(file), file.path(), data, end);
}

Status cut(const File& file, std::uint64_t size) {
  while (posix::truncate_file(fd_of(file), static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return posix::error(Operation::kCut, file.path(), errno);
  }
  return {};
}

Status flush_to_disk(const File& file) { return flush_fd(fd_of(file), file.path()); }

Status lock_for_run(const File& file) {
  while (posix::lock(fd_of(file)) != 0) {
    if (errno != EINTR) return posix::error(Operation::kLock, file.path(), errno);
  }
  return {};
}

Status name_count(const File& file, std::uint32_t& names) {
  struct stat info;
  if (::fstat(fd_of(file), &info) != 0) return posix::error(Operation::kOpen, file.path(), errno);
  names = static_cast<std::uint32_t>(info.st_nlink);
  return {};
}

Status real_path(const File& file, std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(file.path().c_str(), nullptr),
                                                       &std::free);
  if (resolved == nullptr) return posix::error(Operation::kOpen, file.path(), errno);
  path = resolved.get();
  return {};
}

Status replace_file(const std::string& path, std::string_view content) {
  std::string scratch;
  int fd = -1;
  if (Status status = make_scratch_file(path, scratch, fd); !status.ok()) return status;
  Status status = write_all(fd, path, content, 0);
  // Only bytes that are on the disk may take the old file's place.
  if (status.ok()) status = flush_fd(fd, path);
  if (posix::close_file(fd) != 0 && status.ok()) {
    status = posix::error(Operation::kWrite, path, errno);
  }
  while (status.ok() && posix::rename_file(scratch.c_str(), path.c_str()) != 0) {
    if (errno != EINTR) status = posix::error(Operation::kReplace, path, errno);
  }
  if (!status.ok()) {
    posix::remove_file(scratch.c_str());
    return status;
  }
  // The rename itself made lasting; a failure here loses nothing already written.
  const std::string directory = directory_of(path);
  const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd >= 0) {
    flush_fd(directory_fd, directory);
    ::close(directory_fd);
  }
  return {};
}

Status check_replaceable(const std::string& path) {
  std::string scratch;
  int fd = -1;
  if (Status status = make_scratch_file(path, scratch, fd); !status.ok()) return status;
  posix::close_file(fd);
  posix::remove_file(scratch.c_str());

  const std::string directory = directory_of(path);
  struct stat file_info;
  struct stat directory_info;
  if (::stat(path.c_str(), &file_info) != 0) return {};  // nothing there to replace
  if (::stat(directory.c_str(), &directory_info) != 0) {
    return posix::error(Operation::kReplace, path, errno);
  }
  // In a sticky directory only the owner of a file or of the directory may
  // take its name away (or the superuser).
  const uid_t user = ::geteuid();
  if ((directory_info.st_mode & S_ISVTX) != 0 && user != 0 && user != file_info.st_uid &&
      user != directory_info.st_uid) {
    return posix::error(Operation::kReplace, path, EPERM);
  }
  // Neither an immutable or append-only file nor an append-only directory
  // gives up a name, whoever asks.
  if (name_is_fixed(path, false) || name_is_fixed(directory, true)) {
    return posix::error(Operation::kReplace, path, EPERM);
  }
  return {};
}

Status lock_current_directory(File& lock) {
  // Locking the directory itself needs no lock file that could be left behind.
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return posix::error(Operation::kLock, current_directory(), errno);
  File directory;
  directory.reset(fd, current_directory());
  if (Status status = lock_for_run(directory); !status.ok()) return status;
  lock = std::move(directory);
  return {};
}

std::string current_directory() {
  char directory[PATH_MAX];
  return ::getcwd(directory, sizeof directory) != nullptr ? directory : "?";
}

}  // namespace zorvek
