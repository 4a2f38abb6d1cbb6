/*
 * Takes the two run locks, each with its own fixed message: the lock on the current directory, and
 * the lock on the primes file itself for runs that reach one file through a link.
 */
#include "store/directory_lock.h"

#include "platform/files.h"
#include "store/data_files.h"

namespace zorvek {

Status lock_data_directory() {
  return lock_directory_for_run(
      "Fehler: ein anderer Lauf benutzt gerade primzahlen.dat und config.dat in diesem "
      "Verzeichnis; bitte warten, bis er beendet ist.");
}

Status lock_primes_file() {
  return lock_file_for_run(kPrimesFile,
                           "Fehler: ein anderer Lauf benutzt gerade dieselbe primzahlen.dat (ueber "
                           "einen Verweis aus einem anderen Verzeichnis); bitte warten, bis er "
                           "beendet ist.");
}

}  // namespace zorvek
