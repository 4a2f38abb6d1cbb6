#include <dirent.h>
#include <signal.h>
#include <sys/ioctl.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/files.h"
#include "platform/files_shared.h"
#include "platform/offset_write.h"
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
// such, with its target (a loop of links is told by the system as a loop).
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

// Gives the scratch file fd what the file it is to replace has: its owner
// (where the system lets this process give a file away, else at least its
// group), then its mode. Where neither can be kept, as on file systems
// without owners, the scratch file's own stay: nothing is lost by that.
void keep_owner_and_mode(int fd, const struct stat& replaced) {
  if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
    static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid));
  }
  static_cast<void>(::fchmod(fd, replaced.st_mode & 07777));
}

// Whether a file system is mounted on path itself (a file can be the target
// of a bind mount): then no rename can take its name.
bool is_mount_point(const std::string& path, const struct stat& file_info,
                    const struct stat& directory_info) {
  if (file_info.st_dev != directory_info.st_dev) return true;
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
  // A file mounted from the same file system keeps its device: the system knows.
  struct statx extended;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
#else
  static_cast<void>(path);
#endif
  return false;
}

// Whether the file's own permissions let this process write it. The
// superuser may write any file, so for it a file that grants writing to
// nobody is the write-protected one.
bool may_write(const std::string& path, const struct stat& file_info) {
  if (::geteuid() == 0) return (file_info.st_mode & 0222) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// Whether the process numbered process is running (or may be: one of
// another user's, which this one may not signal).
bool process_is_running(unsigned long process) {
  if (process == 0 || process > static_cast<unsigned long>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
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

bool offset_write_supported(OffsetWrite way) {
  return way == OffsetWrite::kLibrary || posix::kOffsetInOneRegister;
}

OffsetWrite active_offset_write() {
  return posix::chosen_offset_write.load(std::memory_order_relaxed);
}

void use_offset_write(OffsetWrite way) {
  assert(offset_write_supported(way));
  posix::chosen_offset_write.store(way, std::memory_order_relaxed);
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

Status identity_of(const File& file, FileIdentity& identity) {
  struct stat info;
  if (::fstat(fd_of(file), &info) != 0) return posix::error(Operation::kOpen, file.path(), errno);
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.number = static_cast<std::uint64_t>(info.st_ino);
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
  struct stat replaced;
  const bool replaces = ::stat(path.c_str(), &replaced) == 0;
  std::string scratch;
  int fd = -1;
  if (Status status = make_scratch_file(path, scratch, fd); !status.ok()) return status;
  if (replaces) keep_owner_and_mode(fd, replaced);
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
    static_cast<void>(flush_fd(directory_fd, directory));
    ::close(directory_fd);
  }
  return {};
}

Status check_replaceable(const std::string& path, std::size_t content_size) {
  const std::string directory = directory_of(path);
  // An append-only directory takes a scratch file but never gives it up again.
  if (name_is_fixed(directory, true)) return posix::error(Operation::kReplace, path, EPERM);
  struct stat file_info;
  const bool replaces = ::stat(path.c_str(), &file_info) == 0;
  if (replaces) {
    struct stat directory_info;
    if (::stat(directory.c_str(), &directory_info) != 0) {
      return posix::error(Operation::kReplace, path, errno);
    }
    if (is_mount_point(path, file_info, directory_info)) {
      return Status::system(Code::kMountPoint, Operation::kReplace, path, EBUSY);
    }
    // In a sticky directory only the owner of a file or of the directory may
    // take its name away (or the superuser).
    const uid_t user = ::geteuid();
    if ((directory_info.st_mode & S_ISVTX) != 0 && user != 0 && user != file_info.st_uid &&
        user != directory_info.st_uid) {
      return posix::error(Operation::kReplace, path, EPERM);
    }
    // Neither an immutable nor an append-only file gives up its name, whoever asks.
    if (name_is_fixed(path, false)) return posix::error(Operation::kReplace, path, EPERM);
    if (!may_write(path, file_info)) {
      return Status::system(Code::kWriteProtected, Operation::kReplace, path, EACCES);
    }
  }
  // The scratch file at its full size, on the disk: a full disk or quota shows now.
  std::string scratch;
  int fd = -1;
  if (Status status = make_scratch_file(path, scratch, fd); !status.ok()) return status;
  const std::string filler(content_size, '0');
  Status status = write_all(fd, path, filler, 0);
  if (status.ok()) status = flush_fd(fd, path);
  if (posix::close_file(fd) != 0 && status.ok()) {
    status = posix::error(Operation::kWrite, path, errno);
  }
  if (posix::remove_file(scratch.c_str()) != 0 && status.ok()) {
    status = posix::error(Operation::kReplace, scratch, errno);
  }
  return status;
}

void remove_stale_scratch_files(const std::string& path, std::initializer_list<FileIdentity> keep,
                                std::vector<std::string>& removed) {
  const std::string directory = directory_of(path);
  const std::string base = file_name_of(path);
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    unsigned long process = 0;
    if (!is_scratch_name(base, entry->d_name, process) || process_is_running(process)) continue;
    const std::string name = directory + "/" + entry->d_name;
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const FileIdentity identity{static_cast<std::uint64_t>(info.st_dev),
                                static_cast<std::uint64_t>(info.st_ino)};
    if (std::find(keep.begin(), keep.end(), identity) != keep.end()) continue;
    if (posix::remove_file(name.c_str()) == 0) removed.push_back(entry->d_name);
  }
  ::closedir(entries);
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
