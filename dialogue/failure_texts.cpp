/*
 * Picks the user's text for a failed Status. An ok status gives an empty string, and running out
 * of memory gives the fixed text. The damaged and refused codes go to damage_text and
 * refusal_text. Any other code is split by finding into opening, locking, count-file and system
 * messages. The helpers add kUnchanged only where the failure says, or the case implies, that
 * neither data file was touched.
 */
#include "dialogue/failure_texts.h"

#include "dialogue/damage_texts.h"
#include "dialogue/refusal_texts.h"
#include "dialogue/system_texts.h"
#include "store/file_names.h"

namespace zorvek {
namespace {

// Starts with a semicolon because it is appended to the end of a finished message.
constexpr const char* kUnchanged = "; primzahlen.dat und config.dat bleiben unveraendert.";

// What the system said, and that nothing was changed where that is so.
std::string system_failure_message(const Status& status) {
  // The files_unchanged flag of the failure alone decides whether the suffix is added.
  return system_failure_text(status) + (status.failure().files_unchanged ? kUnchanged : "");
}

// Why a data file (failure.name) could not be opened: a link that leads
// nowhere and what is no regular file are told in words of their own.
std::string opening_message(const Status& status) {
  const Failure& failure = status.failure();
  const std::string name = "Fehler: " + failure.name;
  const char* what = nullptr;
  switch (failure.reason) {
    // detail holds the link's target when it is known. An empty detail gives a wording without
    // one.
    case Reason::kDanglingLink:
      return name +
             (failure.detail.empty()
                  ? " ist ein symbolischer Verweis auf ein Ziel, das es nicht gibt"
                  : " ist ein symbolischer Verweis auf \"" + failure.detail +
                        "\", das es nicht gibt") +
             " (nicht eingehaengt oder geloescht?)" + kUnchanged;
    case Reason::kLinkLoop:
      return name +
             " ist ein symbolischer Verweis, der im Kreis fuehrt (oder ueber zu viele Verweise "
             "hintereinander)" +
             kUnchanged;
    // These reasons only set what, and all of them share the sentence built after the switch. Any
    // other reason falls back to the system's own text.
    case Reason::kIsDirectory:
      what = "ein Verzeichnis";
      break;
    case Reason::kIsFifo:
      what = "eine benannte Pipe (FIFO)";
      break;
    case Reason::kIsSocket:
      what = "ein Socket";
      break;
    case Reason::kIsDevice:
      what = "eine Geraetedatei";
      break;
    case Reason::kNotRegularFile:
      what = "keine gewoehnliche Datei";
      break;
    default:
      return system_failure_message(status);
  }
  return name + " ist " + what + ", keine regulaere Datei" + kUnchanged;
}

// Why the run's directory or the primes file could not be locked: another
// run, or another program, may hold it.
std::string locking_message(const Status& status) {
  // The finding tells whether the lock was on the directory or on the list file, since the reason
  // alone does not.
  const bool directory = status.failure().finding == Finding::kLockingDirectory;
  // kInUse on the primes file is blamed on another program, and kLocked on either is blamed on
  // another run. Every other reason, including kInUse on the directory, gets the system text.
  if (status.reason() == Reason::kInUse && !directory) {
    return std::string(
               "Fehler: ein anderes Programm (etwa eine Sicherung oder ein Abgleich) sperrt "
               "gerade ") +
           kPrimesFile + "; bitte warten, bis es fertig ist" + kUnchanged;
  }
  if (status.reason() != Reason::kLocked) return system_failure_message(status);
  // A lock on the list file itself is told as the same primes file reached through a link from
  // another directory.
  return directory ? "Fehler: ein anderer Lauf benutzt gerade primzahlen.dat und config.dat in "
                     "diesem Verzeichnis; bitte warten, bis er beendet ist."
                   : "Fehler: ein anderer Lauf benutzt gerade dieselbe primzahlen.dat (ueber "
                     "einen Verweis aus einem anderen Verzeichnis); bitte warten, bis er beendet "
                     "ist.";
}

}  // namespace

std::string failure_message(const Status& status) {
  if (status.ok()) return {};
  // Checked before failure() is read, so the constant text is returned without building any
  // message.
  if (status.is_out_of_memory()) return kOutOfMemoryText;
  const Failure& failure = status.failure();
  // The damaged and refused codes are settled by code first, so their findings never reach the
  // switch below.
  switch (status.code()) {
    case Code::kDamaged:
      return damage_text(failure);
    case Code::kRefused:
      return refusal_text(failure);
    default:
      break;
  }
  switch (failure.finding) {
    case Finding::kOpeningDataFile:
      return opening_message(status);
    case Finding::kLockingDirectory:
    case Finding::kLockingList:
      return locking_message(status);
    // Here failure.name is the directory, not a file, and reason_text gives the system's cause.
    case Finding::kCountNotReplaceable:
      return "Fehler: im Verzeichnis " + failure.name + " kann " + kCountFile +
             " nicht geschrieben werden (" + reason_text(status) + "); es wird nichts berechnet, " +
             kPrimesFile + " und " + kCountFile + " bleiben unveraendert.";
    default:
      return system_failure_message(status);
  }
}

// what is put in parentheses as given, and the text assures that every prime found so far is in
// the file.
std::string unexpected_failure_message(const std::string& what) {
  return "Fehler: unerwarteter Fehler im Programm (" + what +
         "); jede schon gefundene Primzahl steht in primzahlen.dat.";
}

// Used when the files are sound but standard output failed, so the text says both data files match
// this run.
std::string output_failure_message(const Status& status) {
  return "Fehler beim Schreiben auf die Standardausgabe: " + reason_text(status) + "; " +
         kPrimesFile + " und " + kCountFile + " sind auf dem Stand dieses Laufs.";
}

}  // namespace zorvek
