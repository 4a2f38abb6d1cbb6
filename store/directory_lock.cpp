#include "store/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "store/data_files.h"
#include "store/file_io.h"

namespace zorvek {

namespace {

// Locks the open fd for good (it stays open until the process ends); what is
// said when another run holds it.
Status lock_for_good(int fd, const char* name, const char* held) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error_number = errno;
    ::close(fd);
    if (error_number == EWOULDBLOCK) return failure(held);
    return file_error("Fehler beim Sperren", name, error_number);
  }
  return {};
}

}  // namespace

Status lock_data_directory() {
  // Locking the directory itself needs no lock file that could be left behind.
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return file_error("Fehler beim Oeffnen", "dem aktuellen Verzeichnis", errno);
  return lock_for_good(fd, "dem aktuellen Verzeichnis",
                       "Fehler: ein anderer Lauf benutzt gerade primzahlen.dat und config.dat in "
                       "diesem Verzeichnis; bitte warten, bis er beendet ist.");
}

Status lock_primes_file() {
  int fd = -1;
  bool missing = false;
  if (Status status = open_data_file(kPrimesFile, O_RDONLY, fd, missing); !status.ok()) {
    return status;
  }
  if (missing) return file_error("Fehler beim Oeffnen", kPrimesFile, ENOENT);
  return lock_for_good(fd, kPrimesFile,
                       "Fehler: ein anderer Lauf benutzt gerade dieselbe primzahlen.dat (ueber "
                       "einen Verweis aus einem anderen Verzeichnis); bitte warten, bis er "
                       "beendet ist.");
}

}  // namespace zorvek
