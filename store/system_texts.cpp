/*
 * Turns a failed file operation's Status into a German message for the user. operation_text gives
 * a phrase for the step that failed, and reason_text gives the cause from the status code.
 * failure_text joins the two around the path, as "<operation> von <path>: <reason>". When there is
 * no text for a code, the message falls back to the system's error number; when there is none for
 * an operation, it falls back to the bare word "Fehler".
 */
#include "store/system_texts.h"

namespace zorvek {
namespace {

const char* operation_text(Operation operation) {
  switch (operation) {
    case Operation::kOpen:
      return "Fehler beim Oeffnen";
    case Operation::kRead:
      return "Fehler beim Lesen";
    // A failed flush is told as a failed write, since both share this text.
    case Operation::kWrite:
    case Operation::kFlush:
      return "Fehler beim Schreiben";
    case Operation::kReplace:
      return "Fehler beim Ersetzen";
    case Operation::kCut:
      return "Fehler beim Kuerzen";
    case Operation::kLock:
      return "Fehler beim Sperren";
    case Operation::kCreate:
      return "Fehler beim Anlegen";
    // These two have no phrase of their own and drop through to the generic text below.
    case Operation::kStartThread:
    case Operation::kNone:
      break;
  }
  // Reached only by kStartThread, kNone, or a value outside the listed cases.
  return "Fehler";
}

}  // namespace

std::string reason_text(const Status& status) {
  switch (status.code()) {
    case Code::kNotFound:
      return "Datei nicht gefunden";
    case Code::kExists:
      return "unter diesem Namen gibt es schon eine Datei";
    case Code::kAccessDenied:
      return "Zugriff verweigert";
    case Code::kNoSpace:
      return "kein Platz mehr auf dem Datentraeger";
    case Code::kQuotaExceeded:
      return "Speicherkontingent erschoepft";
    case Code::kFileTooLarge:
      return "Datei zu gross (Groessengrenze erreicht)";
    case Code::kReadOnlyFileSystem:
      return "Datentraeger ist schreibgeschuetzt";
    case Code::kIoError:
      return "Ein-/Ausgabefehler";
    case Code::kInterrupted:
      return "vom System unterbrochen";
    case Code::kCrossDevice:
      return "liegt auf einem anderen Datentraeger";
    case Code::kInUse:
      return "von einem anderen Programm geoeffnet";
    case Code::kBusy:
      return "vom System belegt (als Einhaengepunkt oder laufendes Programm)";
    case Code::kMountPoint:
      return "an ihrem Namen ist ein Dateisystem eingehaengt";
    case Code::kWriteProtected:
      return "die Datei ist schreibgeschuetzt";
    case Code::kLocked:
      return "von einem anderen Programm gesperrt";
    case Code::kIsDirectory:
      return "ist ein Verzeichnis";
    case Code::kIsFifo:
      return "ist eine benannte Pipe (FIFO)";
    case Code::kIsSocket:
      return "ist ein Socket";
    case Code::kIsDevice:
      return "ist eine Geraetedatei";
    case Code::kNotRegularFile:
      return "ist keine gewoehnliche Datei";
    case Code::kDanglingLink:
      return "ein symbolischer Verweis, der ins Leere zeigt";
    case Code::kLinkLoop:
      return "symbolische Verweise im Kreis (oder zu viele hintereinander)";
    case Code::kNameTooLong:
      return "Name zu lang";
    case Code::kBrokenPipe:
      return "der Empfaenger der Ausgabe ist beendet";
    case Code::kClosed:
      return "der Kanal ist geschlossen";
    case Code::kTooManyOpenFiles:
      return "zu viele offene Dateien";
    case Code::kFileTooLargeHere:
      return "Datei zu gross fuer dieses System";
    case Code::kStale:
      return "die Datei ist auf dem Server nicht mehr bekannt (veraltet)";
    case Code::kNetwork:
      return "Fehler im Netzwerk oder auf dem Server";
    case Code::kNoLocks:
      return "das Dateisystem kann die Datei nicht sperren";
    case Code::kNotSupported:
      return "vom Dateisystem nicht unterstuetzt";
    case Code::kNoDevice:
      return "das Geraet oder der Datentraeger ist nicht da";
    case Code::kTooManyLinks:
      return "zu viele Verweise auf die Datei";
    case Code::kOutOfMemory:
      return "nicht genug Speicher";
    // These codes have no fixed wording; they break out to the numbered fallback below.
    case Code::kSystem:
    case Code::kOk:
    case Code::kDamaged:
    case Code::kRefused:
    case Code::kNoAnswer:
      break;
  }
  // The number is whatever status.system_number() holds; for example, 28 gives "Systemfehler 28".
  return "Systemfehler " + std::to_string(status.system_number());
}

// For example, a kOpen of "config.dat" with kNotFound gives "Fehler beim Oeffnen von config.dat:
// Datei nicht gefunden". The first piece is made a std::string so that each + joins strings rather
// than adding to a pointer.
std::string failure_text(const Status& status) {
  return std::string(operation_text(status.operation())) + " von " + status.path() + ": " +
         reason_text(status);
}

}  // namespace zorvek
