#include "store/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_io.h"

namespace zorvek {

Status lock_data_directory() {
  // Locking the directory itself needs no lock file that could be left behind.
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return file_error("Fehler beim Oeffnen", "dem aktuellen Verzeichnis", errno);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error_number = errno;
    ::close(fd);
    if (error_number == EWOULDBLOCK) {
      return failure(
          "Fehler: ein anderer Lauf benutzt gerade primzahlen.dat und config.dat in diesem "
          "Verzeichnis; bitte warten, bis er beendet ist.");
    }
    return file_error("Fehler beim Sperren", "dem aktuellen Verzeichnis", error_number);
  }
  return {};  // fd stays open until the process ends
}

}  // namespace zorvek
