#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace zorvek {
namespace {

// German text for an errno value, as shown to the user after the file name.
std::string system_reason(int error_number) {
  switch (error_number) {
    case ENOSPC:
      return "kein Platz mehr auf dem Datentraeger";
    case EDQUOT:
      return "Speicherkontingent erschoepft";
    case EFBIG:
      return "Datei zu gross (Groessengrenze erreicht)";
    case EACCES:
    case EPERM:
      return "Zugriff verweigert";
    case EROFS:
      return "Dateisystem ist schreibgeschuetzt";
    case ENOENT:
      return "Datei nicht gefunden";
    case EISDIR:
      return "ist ein Verzeichnis";
    case EIO:
      return "Ein-/Ausgabefehler";
    case ENOMEM:
      return "nicht genug Speicher";
    case ENXIO:
      return "eine benannte Pipe (FIFO) ohne Leser";
    case ELOOP:
      return "ein symbolischer Verweis";
    default:
      return std::strerror(error_number);
  }
}

// "<action> von <name>: <reason>", the common form of a file error.
Status file_error(std::string_view action, std::string_view name, int error_number) {
  std::string message(action);
  message += " von ";
  message += name;
  message += ": ";
  message += system_reason(error_number);
  return failure(std::move(message));
}

int fd_of(const File& file) { return static_cast<int>(file.handle); }

// What a file that is not a regular one is, in a message.
std::string file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "ein Verzeichnis";
  if (S_ISFIFO(mode)) return "eine benannte Pipe (FIFO)";
  if (S_ISSOCK(mode)) return "ein Socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "eine Geraetedatei";
  return "keine gewoehnliche Datei";
}

Status not_a_regular_file(const char* path, const std::string& kind) {
  return failure(std::string("Fehler: ") + path + " ist " + kind +
                 ", keine regulaere Datei; primzahlen.dat und config.dat bleiben unveraendert.");
}

// Writes all of data at offset, retrying partial and interrupted writes.
Status write_all(int fd, const char* name, const char* data, std::size_t size,
                 std::uint64_t offset) {
  while (size > 0) {
    // The plain system call at an explicit offset: glibc's wrapper adds
    // cancellation bookkeeping, and a write at the file position takes a lock,
    // once a second thread runs; both would be paid once per prime.
    auto written =
        static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, data, size, static_cast<off_t>(offset)));
    if (written < 0) {
      if (errno == EINTR) continue;
      return file_error("Fehler beim Schreiben", name, errno);
    }
    if (written == 0) return file_error("Fehler beim Schreiben", name, EIO);
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

// Locks fd for good (it stays open until the process ends).
Status lock_for_good(int fd, const char* name, const char* held_message) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error_number = errno;
    ::close(fd);
    if (error_number == EWOULDBLOCK) return failure(held_message);
    return file_error("Fehler beim Sperren", name, error_number);
  }
  return {};
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::close(fd_of(*this));
    handle = other.handle;
    other.handle = -1;
  }
  return *this;
}

File::~File() {
  if (is_open()) ::close(fd_of(*this));
}

Status open_data_file(const char* path, FileAccess access, File& file, bool& missing) {
  missing = false;
  const int flags = access == FileAccess::kRead ? O_RDONLY : O_WRONLY | O_APPEND | O_CREAT;
  const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error_number = errno;
    struct stat link;
    if (error_number == ENOENT && ::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
      char target[4096];
      ssize_t length = ::readlink(path, target, sizeof target - 1);
      target[length > 0 ? length : 0] = '\0';
      return failure(std::string("Fehler: ") + path + " ist ein symbolischer Verweis auf \"" +
                     target +
                     "\", das es nicht gibt (nicht eingehaengt oder geloescht?); primzahlen.dat "
                     "und config.dat bleiben unveraendert.");
    }
    if (error_number == ENOENT) {
      missing = true;
      return {};
    }
    // A FIFO that no one reads refuses a non-blocking open for writing.
    if (error_number == ENXIO) return not_a_regular_file(path, file_kind(S_IFIFO));
    if (error_number == EISDIR) return not_a_regular_file(path, file_kind(S_IFDIR));
    return file_error("Fehler beim Oeffnen", path, error_number);
  }
  File opened;
  opened.handle = fd;
  struct stat info;
  if (::fstat(fd, &info) != 0) return file_error("Fehler beim Oeffnen", path, errno);
  if (!S_ISREG(info.st_mode)) return not_a_regular_file(path, file_kind(info.st_mode));
  // A regular file never blocks; the flag goes so that nothing else sees it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file = std::move(opened);
  return {};
}

Status close_file(File& file, const char* name) {
  if (!file.is_open()) return {};
  const int result = ::close(fd_of(file));
  file.handle = -1;
  if (result != 0 && errno != EINTR) return file_error("Fehler beim Schreiben", name, errno);
  return {};
}

Status file_size(const File& file, const char* name, std::uint64_t& size) {
  struct stat info;
  if (::fstat(fd_of(file), &info) != 0) return file_error("Fehler beim Lesen", name, errno);
  size = static_cast<std::uint64_t>(info.st_size);
  return {};
}

Status read_at(const File& file, const char* name, std::uint64_t offset, char* buffer,
               std::size_t size, std::size_t& got) {
  for (;;) {
    ssize_t read = ::pread(fd_of(file), buffer, size, static_cast<off_t>(offset));
    if (read >= 0) {
      got = static_cast<std::size_t>(read);
      return {};
    }
    if (errno != EINTR) return file_error("Fehler beim Lesen", name, errno);
  }
}

Status append_to(const File& file, const char* name, const char* data, std::size_t size,
                 std::uint64_t end) {
  // Opened for appending, the data goes to the end whatever the offset.
  return write_all(fd_of(file), name, data, size, end);
}

Status cut_file(const char* path, std::uint64_t size) {
  while (::truncate(path, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return file_error("Fehler beim Kuerzen", path, errno);
  }
  return {};
}

Status replace_file(const char* path, std::string_view content) {
  std::string temporary = std::string(path) + ".tmp";
  int fd = ::open(temporary.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return file_error("Fehler beim Schreiben", path, errno);
  Status status = write_all(fd, path, content.data(), content.size(), 0);
  if (status.ok() && ::fsync(fd) != 0) status = file_error("Fehler beim Schreiben", path, errno);
  if (::close(fd) != 0 && status.ok()) status = file_error("Fehler beim Schreiben", path, errno);
  if (status.ok() && ::rename(temporary.c_str(), path) != 0) {
    status = file_error("Fehler beim Ersetzen", path, errno);
  }
  if (!status.ok()) {
    ::unlink(temporary.c_str());
    return status;
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return {};
}

Status check_replaceable(const char* path) {
  std::string temporary = std::string(path) + ".tmp";
  int fd = ::open(temporary.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return failure(system_reason(errno));
  ::close(fd);
  ::unlink(temporary.c_str());
  return {};
}

Status lock_directory_for_run(const char* held_message) {
  // Locking the directory itself needs no lock file that could be left behind.
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return file_error("Fehler beim Oeffnen", "dem aktuellen Verzeichnis", errno);
  return lock_for_good(fd, "dem aktuellen Verzeichnis", held_message);
}

Status lock_file_for_run(const char* path, const char* held_message) {
  File file;
  bool missing = false;
  if (Status status = open_data_file(path, FileAccess::kRead, file, missing); !status.ok()) {
    return status;
  }
  if (missing) return file_error("Fehler beim Oeffnen", path, ENOENT);
  const int fd = fd_of(file);
  file.handle = -1;  // kept open until the process ends
  return lock_for_good(fd, path, held_message);
}

std::string current_directory() {
  char directory[4096];
  return ::getcwd(directory, sizeof directory) != nullptr ? directory : "?";
}

Status missing_file_error(std::string_view action, std::string_view name) {
  return file_error(action, name, ENOENT);
}

}  // namespace zorvek
