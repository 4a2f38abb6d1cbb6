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

// The reason for a file of this mode that is no regular file.
Reason kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return Reason::kIsDirectory;
  if (S_ISFIFO(mode)) return Reason::kIsFifo;
  if (S_ISSOCK(mode)) return Reason::kIsSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Reason::kIsDevice;
  return Reason::kNotRegularFile;
}

// The target of the symbolic link name in directory; false when it is none.
bool link_target(int directory, const char* name, std::string& target) {
  char text[PATH_MAX];
  const ssize_t length = ::readlinkat(directory, name, text, sizeof text);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof text) return false;
  target.assign(text, static_cast<std::size_t>(length));
  return true;
}

// Why opening name failed with error_number: a link to nothing is told as
// such, with its target (a loop of links is told by the system as a loop).
Status open_error(int directory, const std::string& name, const std::string& path,
                  int error_number) {
  std::string target;
  if ((error_number == ENOENT || error_number == EEXIST) &&
      link_target(directory, name.c_str(), target)) {
    return Status::system(Reason::kDanglingLink, Operation::kOpen, path, error_number, target);
  }
  // A socket refuses an open as a FIFO without a reader does: its kind tells which.
  struct stat info;
  if (error_number == ENXIO && ::fstatat(directory, name.c_str(), &info, 0) == 0 &&
      !S_ISREG(info.st_mode)) {
    return Status::system(kind_of(info.st_mode), Operation::kOpen, path, error_number);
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
    if (errno != EINTR) return posix::error(Operation::kWrite, path, errno);
  }
  return {};
}

// The flags of name in directory that keep its name where it is:
// immutable or append-only (only_append: append-only alone, which binds a
// directory); false where the file system keeps no such flags.
bool name_is_fixed(int directory, const char* name, bool only_append) {
#if defined(__linux__)
  const int fd = ::openat(directory, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The kernel writes an int, whatever the request's declared type says: a
  // long would take the wrong half on a 64-bit big-endian system.
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  ::close(fd);
  return (flags & (only_append ? FS_APPEND_FL : FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
#else
  static_cast<void>(directory);
  static_cast<void>(name);
  static_cast<void>(only_append);
  return false;
#endif
}

#if defined(__linux__)
// The mount a descriptor's file is reached through, as the system numbers
// mounts ("mnt_id" of /proc/self/fdinfo); 0 when it does not say.
std::uint64_t mount_number(int fd) {
  const std::string info_path = "/proc/self/fdinfo/" + std::to_string(fd);
  const int info = ::open(info_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (info < 0) return 0;
  char text[1024];
  const ssize_t length = ::read(info, text, sizeof text - 1);
  ::close(info);
  if (length <= 0) return 0;
  const std::string_view fields(text, static_cast<std::size_t>(length));
  const std::size_t at = fields.find("mnt_id:");
  if (at == std::string_view::npos) return 0;
  std::uint64_t number = 0;
  for (std::size_t i = fields.find_first_not_of(" \t", at + 7);
       i < fields.size() && fields[i] >= '0' && fields[i] <= '9'; ++i) {
    number = number * 10 + static_cast<std::uint64_t>(fields[i] - '0');
  }
  return number;
}
#endif

// Whether a file system is mounted on name itself (a file can be the target
// of a bind mount): then no rename can take its name. Only the system can
// say: on overlay file systems a file and its directory report different
// devices though nothing is mounted there. It says so of the name itself
// (statx), or, on systems before that, by the mount each is reached through.
bool is_mount_point(int directory, const char* name) {
#if defined(__linux__)
#if defined(STATX_ATTR_MOUNT_ROOT)
  struct statx extended;
  if (!posix::fails(Call::kStatx) &&
      ::statx(directory, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
#endif
  const int fd = ::openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const std::uint64_t file_mount = mount_number(fd);
  ::close(fd);
  const std::uint64_t directory_mount = mount_number(directory);
  return file_mount != 0 && directory_mount != 0 && file_mount != directory_mount;
#else
  static_cast<void>(directory);
  static_cast<void>(name);
  return false;
#endif
}

// Whether the file's own permissions let this process write it. The
// superuser may write any file, so for it a file that grants writing to
// nobody is the write-protected one.
bool may_write(int directory, const char* name, const struct stat& file_info) {
  if (::geteuid() == 0) return (file_info.st_mode & 0222) != 0;
  return ::faccessat(directory, name, W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// The byte a run locks besides the whole file's lock, far past any data: a
// lock there tells that the file's lock is a run's, not another program's.
constexpr off_t kRunMark = INT64_MAX - 1;

// Locks or asks for the run's mark (F_OFD_SETLK, F_OFD_GETLK): 0, or errno.
// Open file description locks are the process's own per descriptor, as
// flock's are, so two descriptors of one process conflict as two runs do.
int mark_lock(int fd, int command, struct flock& mark) {
#if defined(F_OFD_SETLK)
  mark = {};
  mark.l_type = F_WRLCK;
  mark.l_whence = SEEK_SET;
  mark.l_start = kRunMark;
  mark.l_len = 1;
  return ::fcntl(fd, command, &mark) == 0 ? 0 : errno;
#else
  static_cast<void>(fd);
  static_cast<void>(command);
  mark = {};
  return EINVAL;
#endif
}

}  // namespace

Status close_system_handle(std::intptr_t handle, const std::string& path) {
  if (posix::close_file(static_cast<int>(handle)) != 0 && errno != EINTR) {
    return posix::error(Operation::kWrite, path, errno);
  }
  return {};
}

void drop_system_handle(std::intptr_t handle) { posix::drop_file(static_cast<int>(handle)); }

Status open_directory(const File* directory, const std::string& name, File& opened) {
  const int from = directory != nullptr ? fd_of(*directory) : AT_FDCWD;
  const std::string path = joined_path(directory != nullptr ? directory->path() : "", name);
  int fd = -1;
  do {
    fd = ::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return posix::error(Operation::kOpen, path, errno);
  opened.reset(fd, path);
  return {};
}

Status open_file(const File& directory, const std::string& name, OpenMode mode, File& file) {
  const std::string path = joined_path(directory.path(), name);
  int flags = O_RDONLY;
  if (mode == OpenMode::kUpdate) flags = O_RDWR | O_APPEND;
  if (mode == OpenMode::kCreate) flags = O_RDWR | O_APPEND | O_CREAT | O_EXCL;
  const int from = directory.is_open() ? fd_of(directory) : AT_FDCWD;
  int fd = -1;
  do {
    fd = posix::open_at(from, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  struct stat info;
  // A file to write that its own permissions forbid writing is write-protected,
  // for the superuser too (whom the system lets write it): judged as a
  // replaced file is.
  const bool writes = mode == OpenMode::kUpdate;
  if (fd < 0 && errno == EACCES && writes && ::fstatat(from, name.c_str(), &info, 0) == 0 &&
      S_ISREG(info.st_mode) && !may_write(from, name.c_str(), info)) {
    return Status::system(Reason::kWriteProtected, Operation::kOpen, path, EACCES);
  }
  if (fd < 0) return open_error(from, name, path, errno);
  File opened;
  opened.reset(fd, path);
  if (::fstat(fd, &info) != 0) return posix::error(Operation::kOpen, path, errno);
  if (!S_ISREG(info.st_mode)) return Status::system(kind_of(info.st_mode), Operation::kOpen, path);
  if (writes && !may_write(from, name.c_str(), info)) {
    return Status::system(Reason::kWriteProtected, Operation::kOpen, path, EACCES);
  }
  // A regular file never blocks; the flag goes so that nothing else sees it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file = std::move(opened);
  return {};
}

Status open_file(const std::string& name, OpenMode mode, File& file) {
  return open_file(File(), name, mode, file);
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

Status flush_directory(const File& directory) {
  while (posix::flush(fd_of(directory)) != 0) {
    if (errno == EINTR) continue;
    // Some file systems (FUSE, say) sync no directory; nothing more can be done there.
    if (errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) return {};
    return posix::error(Operation::kWrite, directory_name(directory), errno);
  }
  return {};
}

Status lock_for_run(const File& file) {
  // The mark first, then the lock: whoever holds the lock of a run holds its
  // mark already, so a lock without a mark is another program's.
  while (posix::fails(Call::kLock)) {
    if (errno != EINTR) return posix::error(Operation::kLock, file.path(), errno);
  }
  struct flock mark;
  const int marked = mark_lock(fd_of(file), F_OFD_SETLK, mark);
  if (marked == EAGAIN || marked == EACCES) {
    // Another run's mark, or another program's lock over the whole file:
    // the run's lock tells which.
    if (::flock(fd_of(file), LOCK_EX | LOCK_NB) != 0) {
      return Status::system(Reason::kLocked, Operation::kLock, file.path(), EWOULDBLOCK);
    }
    static_cast<void>(::flock(fd_of(file), LOCK_UN));
    return Status::system(Reason::kInUse, Operation::kLock, file.path(), marked);
  }
  if (marked != 0 && marked != EINVAL && marked != ENOSYS && marked != ENOLCK) {
    return posix::error(Operation::kLock, file.path(), marked);
  }
  // Where marks cannot be had (no such locks here), the lock alone serves.
  while (::flock(fd_of(file), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK && marked == 0) {
      return Status::system(Reason::kInUse, Operation::kLock, file.path(), errno);
    }
    return posix::error(Operation::kLock, file.path(), errno);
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

Status follow_links(const File& directory, const std::string& name, File& target_directory,
                    std::string& target_name) {
  File at;
  if (Status status = open_directory(&directory, ".", at); !status.ok()) return status;
  std::string current = name;
  for (int links = 0;; ++links) {
    std::string target;
    if (!link_target(fd_of(at), current.c_str(), target)) break;
    // As many as the system follows itself before it calls it a loop.
    if (links == 40) return posix::error(Operation::kOpen, joined_path(at.path(), name), ELOOP);
    const std::size_t slash = target.find_last_of('/');
    current = slash == std::string::npos ? target : target.substr(slash + 1);
    if (slash == std::string::npos) continue;
    const std::string way = slash == 0 ? "/" : target.substr(0, slash);
    File next;
    if (Status status = open_directory(&at, way, next); !status.ok()) return status;
    at = std::move(next);
  }
  // Its full name, for messages, where the system tells it.
  char full[PATH_MAX];
  const std::string fd_link = "/proc/self/fd/" + std::to_string(fd_of(at));
  const ssize_t length = ::readlink(fd_link.c_str(), full, sizeof full);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof full && full[0] == '/' &&
      at.path() != ".") {
    at.reset(at.release(), std::string(full, static_cast<std::size_t>(length)));
  }
  target_directory = std::move(at);
  target_name = current;
  return {};
}

Status names_file(const File& directory, const std::string& name, const File& file, bool& same) {
  struct stat named;
  struct stat opened;
  if (::fstat(fd_of(file), &opened) != 0) return posix::error(Operation::kOpen, file.path(), errno);
  if (::fstatat(fd_of(directory), name.c_str(), &named, 0) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      return posix::error(Operation::kOpen, joined_path(directory.path(), name), errno);
    }
    same = false;
    return {};
  }
  same = named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
  return {};
}

Status create_private_file(const File& directory, const std::string& name, PrivateFile,
                           File& file) {
  const std::string path = joined_path(directory.path(), name);
  int fd = -1;
  do {
    fd = posix::open_at(fd_of(directory), name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return posix::error(Operation::kCreate, path, errno);
  // Where the file system keeps no locks, the name alone must tell.
  static_cast<void>(::flock(fd, LOCK_EX | LOCK_NB));
  file.reset(fd, path);
  return {};
}

Status looks_of(const File& directory, const std::string& name, FileLooks& looks, bool& found) {
  struct stat info;
  found = ::fstatat(fd_of(directory), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (!found) {
    if (errno == ENOENT) return {};
    return posix::error(Operation::kReplace, joined_path(directory.path(), name), errno);
  }
  looks = {info.st_uid, info.st_gid, static_cast<std::uint32_t>(info.st_mode & 07777)};
  return {};
}

void give_looks(const File& file, const FileLooks& looks) {
  const int fd = fd_of(file);
  const auto owner = static_cast<uid_t>(looks.owner);
  const auto group = static_cast<gid_t>(looks.group);
  if (::fchown(fd, owner, group) != 0)
    static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), group));
  static_cast<void>(::fchmod(fd, static_cast<mode_t>(looks.mode)));
}

Status rename_over(const File& directory, const std::string& from, const std::string& to) {
  while (posix::rename_at(fd_of(directory), from.c_str(), to.c_str()) != 0) {
    if (errno != EINTR)
      return posix::error(Operation::kReplace, joined_path(directory.path(), to), errno);
  }
  return {};
}

Status remove_name(const File& directory, const std::string& name) {
  if (posix::remove_at(fd_of(directory), name.c_str()) != 0) {
    return posix::error(Operation::kReplace, joined_path(directory.path(), name), errno);
  }
  return {};
}

Status remove_open_file(const File& directory, const std::string& name, const File&) {
  return remove_name(directory, name);
}

Status check_name_rules(const File& directory, const std::string& name) {
  const int at = fd_of(directory);
  const std::string path = joined_path(directory.path(), name);
  // An append-only directory takes a scratch file but never gives it up again.
  if (name_is_fixed(at, ".", true)) return posix::error(Operation::kReplace, path, EPERM);
  struct stat file_info;
  if (::fstatat(at, name.c_str(), &file_info, 0) != 0) return {};
  struct stat directory_info;
  if (::fstat(at, &directory_info) != 0) return posix::error(Operation::kReplace, path, errno);
  if (is_mount_point(at, name.c_str())) {
    return Status::system(Reason::kMountPoint, Operation::kReplace, path, EBUSY);
  }
  // In a sticky directory only the owner of a file or of the directory may
  // take its name away (or the superuser).
  const uid_t user = ::geteuid();
  if ((directory_info.st_mode & S_ISVTX) != 0 && user != 0 && user != file_info.st_uid &&
      user != directory_info.st_uid) {
    return posix::error(Operation::kReplace, path, EPERM);
  }
  // Neither an immutable nor an append-only file gives up its name, whoever asks.
  if (name_is_fixed(at, name.c_str(), false)) return posix::error(Operation::kReplace, path, EPERM);
  if (!may_write(at, name.c_str(), file_info)) {
    return Status::system(Reason::kWriteProtected, Operation::kReplace, path, EACCES);
  }
  return {};
}

Status list_names(const File& directory, std::vector<std::string>& names) {
  names.clear();
  const int listing = ::openat(fd_of(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return posix::error(Operation::kRead, directory_name(directory), errno);
  // Closed however the loop ends: running out of memory throws.
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing), &::closedir);
  if (entries == nullptr) {
    const int error_number = errno;
    ::close(listing);
    return posix::error(Operation::kRead, directory_name(directory), error_number);
  }
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return {};
}

Status open_if_unused(const File& directory, const std::string& name, File& file) {
  const std::string path = joined_path(directory.path(), name);
  const int fd =
      ::openat(fd_of(directory), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP)
      return Status::system(Reason::kNotRegularFile, Operation::kOpen, path, errno);
    return posix::error(Operation::kOpen, path, errno);
  }
  File opened;
  opened.reset(fd, path);
  struct stat info;
  if (::fstat(fd, &info) != 0) return posix::error(Operation::kOpen, path, errno);
  if (!S_ISREG(info.st_mode)) return Status::system(kind_of(info.st_mode), Operation::kOpen, path);
  // A run that is still at work holds its scratch file locked.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    return Status::system(Reason::kInUse, Operation::kOpen, path, errno);
  }
  file = std::move(opened);
  return {};
}

Status lock_directory(const File& directory, File& lock) {
  // Locking the directory itself needs no lock file that could be left
  // behind; a handle of its own holds the lock.
  File locked;
  if (Status status = open_directory(&directory, ".", locked); !status.ok()) {
    return Status::system(status.reason(), Operation::kLock, directory_name(directory),
                          status.system_number());
  }
  while (posix::lock(fd_of(locked)) != 0) {
    if (errno != EINTR) return posix::error(Operation::kLock, directory_name(directory), errno);
  }
  lock = std::move(locked);
  return {};
}

std::string directory_name(const File& directory) {
  if (!directory.path().empty() && directory.path() != ".") return directory.path();
  std::unique_ptr<char, decltype(&std::free)> name(::getcwd(nullptr, 0), &std::free);
  return name != nullptr ? name.get() : "?";
}

}  // namespace zorvek
