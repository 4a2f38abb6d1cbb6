#include "store/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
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
      // Any other number falls back to the C library's own text for it.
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
      // An interrupted call wrote nothing, so the same bytes go again at the same offset.
      if (errno == EINTR) continue;
      return file_error("Fehler beim Schreiben", file_name, errno);
    }
    // A zero return with bytes still left would loop forever, so it is told as an input/output
    // error.
    if (written == 0) return file_error("Fehler beim Schreiben", file_name, EIO);
    // Data, size and offset move together: writing 10 bytes at offset 100, with 6 written, leaves
    // 4 bytes to go at offset 106.
    data += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

namespace {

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

}  // namespace

Status open_data_file(const char* path, int flags, int& fd, bool& missing) {
  missing = false;
  // O_NONBLOCK keeps a FIFO from blocking the open. The mode 0666 is used only when flags hold
  // O_CREAT, and the umask reduces it.
  fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // errno is kept here, before lstat and readlink can overwrite it.
    const int error_number = errno;
    struct stat link;
    // ENOENT with a symbolic link under the name means a link to nothing. That case is told apart
    // from a name that does not exist at all.
    if (error_number == ENOENT && ::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
      char target[4096];
      // readlink writes no terminator, so one byte is kept for it; a failed call (-1) leaves the
      // target empty.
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
    return file_error("Fehler beim Oeffnen", path, error_number);
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    // The error is kept before close can change errno, and the descriptor is closed so that it
    // does not leak.
    const int error_number = errno;
    ::close(fd);
    return file_error("Fehler beim Oeffnen", path, error_number);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return not_a_regular_file(path, file_kind(info.st_mode));
  }
  // A regular file never blocks; the flag goes so that nothing else sees it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {};
}

Status read_small_file(const char* path, std::size_t max_size, std::string& content,
                       bool& missing) {
  content.clear();
  int fd = -1;
  if (Status status = open_data_file(path, O_RDONLY, fd, missing); !status.ok() || missing) {
    return status;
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
    // The size is checked after each block: with max_size 100, a 100-byte file is read, while a
    // 101-byte file fails once its bytes are in.
    if (content.size() > max_size) {
      status = failure(std::string("Fehler in ") + path + ": die Datei ist zu gross");
      break;
    }
  }
  ::close(fd);
  return status;
}

Status replace_file(const char* path, std::string_view content) {
  // The temporary lies in the same directory as path, so the rename stays within one file system.
  std::string temporary = std::string(path) + ".tmp";
  // A link or a FIFO in the temporary's place is neither followed nor waited for.
  int fd = ::open(temporary.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return file_error("Fehler beim Schreiben", path, errno);
  Status status = write_all(fd, content.data(), content.size(), 0, path);
  if (status.ok() && ::fsync(fd) != 0) status = file_error("Fehler beim Schreiben", path, errno);
  // A failing close is reported only when nothing before it failed, so the first error is the one
  // kept.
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
