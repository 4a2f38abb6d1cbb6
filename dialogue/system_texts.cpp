/*
 * Puts a platform Status into German words. operation_text names what was attempted and
 * reason_text names why it failed. system_failure_text joins them with the path into one line. Any
 * reason without its own text falls back to the system's error number.
 */
#include "dialogue/system_texts.h"

namespace zorvek {
namespace {

// Every operation except kNone has its own phrase. kNone, or any value outside the enum, falls
// through to the bare "Fehler".
const char* operation_text(Operation operation) {
  switch (operation) {
    case Operation::kOpen:
      return "Fehler beim Oeffnen";
    case Operation::kRead:
      return "Fehler beim Lesen";
    case Operation::kWrite:
      return "Fehler beim Schreiben";
    case Operation::kReplace:
      return "Fehler beim Ersetzen";
    case Operation::kCut:
      return "Fehler beim Kuerzen";
    case Operation::kLock:
      return "Fehler beim Sperren";
    case Operation::kCreate:
      return "Fehler beim Anlegen";
    case Operation::kNone:
      break;
  }
  return "Fehler";
}

}  // namespace

// Each named reason maps to a fixed phrase. kOther, and kNone without an out-of-memory code, end
// in the numeric fallback at the bottom.
std::string reason_text(const Status& status) {
  switch (status.reason()) {
    case Reason::kNotFound:
      return "Datei nicht gefunden";
    case Reason::kExists:
      return "unter diesem Namen gibt es schon eine Datei";
    case Reason::kAccessDenied:
      return "Zugriff verweigert";
    case Reason::kNoSpace:
      return "kein Platz mehr auf dem Datentraeger";
    case Reason::kQuotaExceeded:
      return "Speicherkontingent erschoepft";
    // Kept apart from kFileTooLargeHere, which has a separate text saying the size is too large
    // for this system.
    case Reason::kFileTooLarge:
      return "Datei zu gross (Groessengrenze erreicht)";
    case Reason::kReadOnlyFileSystem:
      return "Datentraeger ist schreibgeschuetzt";
    case Reason::kIoError:
      return "Ein-/Ausgabefehler";
    case Reason::kInterrupted:
      return "vom System unterbrochen";
    case Reason::kCrossDevice:
      return "liegt auf einem anderen Datentraeger";
    case Reason::kInUse:
      return "von einem anderen Programm geoeffnet";
    case Reason::kBusy:
      return "vom System belegt (als Einhaengepunkt oder laufendes Programm)";
    case Reason::kMountPoint:
      return "an ihrem Namen ist ein Dateisystem eingehaengt";
    case Reason::kWriteProtected:
      return "die Datei ist schreibgeschuetzt";
    case Reason::kLocked:
      return "von einem anderen Programm gesperrt";
    // The directory, FIFO, socket and device cases are more specific than kNotRegularFile, which
    // covers any other kind of non-regular file.
    case Reason::kIsDirectory:
      return "ist ein Verzeichnis";
    case Reason::kIsFifo:
      return "ist eine benannte Pipe (FIFO)";
    case Reason::kIsSocket:
      return "ist ein Socket";
    case Reason::kIsDevice:
      return "ist eine Geraetedatei";
    case Reason::kNotRegularFile:
      return "ist keine gewoehnliche Datei";
    // The two link reasons describe a symbolic link that points nowhere, and a cycle or overly
    // long chain of links.
    case Reason::kDanglingLink:
      return "ein symbolischer Verweis, der ins Leere zeigt";
    case Reason::kLinkLoop:
      return "symbolische Verweise im Kreis (oder zu viele hintereinander)";
    case Reason::kNameTooLong:
      return "Name zu lang";
    case Reason::kBrokenPipe:
      return "der Empfaenger der Ausgabe ist beendet";
    case Reason::kClosed:
      return "der Kanal ist geschlossen";
    case Reason::kTooManyOpenFiles:
      return "zu viele offene Dateien";
    case Reason::kFileTooLargeHere:
      return "Datei zu gross fuer dieses System";
    case Reason::kStale:
      return "die Datei ist auf dem Server nicht mehr bekannt (veraltet)";
    case Reason::kNetwork:
      return "Fehler im Netzwerk oder auf dem Server";
    case Reason::kNoLocks:
      return "das Dateisystem kann die Datei nicht sperren";
    case Reason::kNotSupported:
      return "vom Dateisystem nicht unterstuetzt";
    case Reason::kNoDevice:
      return "das Geraet oder der Datentraeger ist nicht da";
    case Reason::kTooManyLinks:
      return "zu viele Verweise auf die Datei";
    // Gives the same words as the kNone path below, so an out-of-memory failure reads the same
    // however it was classified.
    case Reason::kOutOfMemory:
      return "nicht genug Speicher";
    case Reason::kNone:
      // Running out of memory may be known by its code alone.
      if (status.is_out_of_memory()) return "nicht genug Speicher";
      // A kNone status that is not out of memory gets the numeric fallback.
      break;
    case Reason::kOther:
      break;
  }
  // For example, a status with system_number 18 yields "Systemfehler 18".
  return "Systemfehler " + std::to_string(status.system_number());
}

// Example: kOpen, path config.dat and kNotFound give "Fehler beim Oeffnen von config.dat: Datei
// nicht gefunden".
std::string system_failure_text(const Status& status) {
  return std::string(operation_text(status.operation())) + " von " + status.path() + ": " +
         reason_text(status);
}

}  // namespace zorvek
