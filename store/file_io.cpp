#include "store/file_io.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorvek {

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
    default:
      return std::strerror(error_number);
  }
}

Status file_error(std::string_view action, std::string_view file_name, int error_number) {
  std::string message(action);
  message += " von ";
  message += file_name;
  message += ": ";
  message += system_reason(error_number);
  return failure(std::move(message));
}

Status write_all(int fd, const char* data, std::size_t size, std::uint64_t offset,
                 std::string_view file_name) {
  while (size > 0) {
    // The plain system call at an explicit offset: glibc's wrapper adds
    // cancellation bookkeeping, and a write at the file position takes a lock,
    // once a second thread runs; both would be paid once per prime.
    auto written =
        static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, data, size, static_cast<off_t>(offset)));
    if (written < 0) {
      if (errno == EINTR) continue;
      return file_error("Fehler beim Schreiben", file_name, errno);
    }
    if (written == 0) return file_error("Fehler beim Schreiben", file_name, EIO);
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

Status read_small_file(const char* path, std::size_t max_size, std::string& content,
                       bool& missing) {
  content.clear();
  missing = false;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
      return {};
    }
    return file_error("Fehler beim Lesen", path, errno);
  }
  char buffer[4096];
  Status status;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      status = file_error("Fehler beim Lesen", path, errno);
      break;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > max_size) {
      status = failure(std::string("Fehler in ") + path + ": die Datei ist zu gross");
      break;
    }
  }
  ::close(fd);
  return status;
}

Status replace_file(const char* path, std::string_view content) {
  std::string temporary = std::string(path) + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return file_error("Fehler beim Schreiben", path, errno);
  Status status = write_all(fd, content.data(), content.size(), 0, path);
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

}  // namespace zorvek
