/*
 * Turns a refusal's finding into one German line of explanation. The messages are built from the
 * two file-name constants, plus the path or the number carried by the failure. The two answer
 * findings go through answer_text, whose ending depends on whether the files were left untouched.
 * Any finding not handled here gets the bare word "Fehler".
 */
#include "dialogue/refusal_texts.h"

#include "store/file_names.h"

namespace zorvek {
namespace {

// Starts with "; " so that it continues the sentence it is appended to rather than starting a new
// one.
constexpr const char* kUnchanged = "; primzahlen.dat und config.dat bleiben unveraendert.";

// What a failed answer means for the files: the repairs told above stand,
// and nothing else was changed.
std::string answer_text(const Failure& failure, const std::string& what) {
  // files_unchanged picks the plain "nothing changed" ending; otherwise the text points back to
  // the repairs already reported above.
  return what + (failure.files_unchanged
                     ? kUnchanged
                     : "; es wird nichts berechnet, die Dateien bleiben, wie oben gemeldet.");
}

}  // namespace

std::string refusal_text(const Failure& failure) {
  // Rendered once. It stands for the number of hard links in kCountHasMoreNames, and for the
  // number of primes the count file claims in kPrimesMissing and kPrimesBlank.
  const std::string named = std::to_string(failure.value);
  switch (failure.finding) {
    // failure.path names the single file that both names lead to.
    case Finding::kOneFileTwoNames:
      return std::string("Fehler: ") + kPrimesFile + " und " + kCountFile +
             " sind dieselbe Datei (" + failure.path +
             ", ueber einen Verweis oder einen zweiten Namen); der Zaehlerstand wuerde die "
             "Liste ueberschreiben. Bitte zwei getrennte Dateien anlegen" +
             kUnchanged;
    // With, say, value 2, the message reads "hat 2 Namen". Only the name being replaced would get
    // the new count.
    case Finding::kCountHasMoreNames:
      return std::string("Fehler: ") + kCountFile + " hat " + named +
             " Namen (harte Verweise); ersetzt wuerde nur dieser, die anderen behielten den alten "
             "Stand. Bitte statt eines harten einen symbolischen Verweis anlegen" +
             kUnchanged;
    // This message ends with its own sentence instead of kUnchanged, because it gives two
    // different remedies.
    case Finding::kPrimesMissing:
      return std::string("Fehler: ") + kPrimesFile + " fehlt, aber " + kCountFile + " nennt " +
             named +
             " Primzahlen; wurde die Liste verschoben, sie zurueckholen, fuer einen Neuanfang " +
             kCountFile + " loeschen. Es wurde nichts veraendert.";
    case Finding::kPrimesBlank:
      return std::string("Fehler: ") + kPrimesFile + " ist leer, aber " + kCountFile + " nennt " +
             named +
             " Primzahlen; fuer einen Neuanfang beide Dateien loeschen. Es wurde nichts "
             "veraendert.";
    // The primes this run appended are not under the list's name, and the count file keeps its old
    // state. The next run therefore recomputes the missing primes.
    case Finding::kListMovedWhileWorking:
      return std::string("Fehler: ") + kPrimesFile +
             " ist nicht mehr die Datei, an die dieser Lauf angehaengt hat (waehrend des Laufs "
             "ersetzt, umbenannt oder geloescht, etwa von einem Abgleich- oder "
             "Sicherungsprogramm); was er gefunden hat, steht nicht in der Datei unter diesem "
             "Namen. " +
             kCountFile +
             " bleibt unveraendert; der naechste Lauf prueft die Liste unter diesem Namen und "
             "rechnet fehlende Primzahlen neu.";
    // The file changed while the question was waiting, so nothing was computed and neither file
    // was touched.
    case Finding::kListMovedWhileAsking:
      return std::string("Fehler: ") + kPrimesFile +
             " ist nicht mehr die Datei, die dieser Lauf eingelesen hat (ersetzt, umbenannt oder "
             "geloescht, waehrend die Frage wartete); es wird nichts berechnet, " +
             kCountFile + " bleibt unveraendert.";
    // The primes written during the run stay in the primes file. The next run adopts them, because
    // the count file was left as the other program left it.
    case Finding::kCountChangedWhileWorking:
      return std::string("Fehler: ") + kCountFile +
             " wurde waehrend des Laufs von einem anderen Programm geaendert oder geloescht und "
             "bleibt, wie sie ist; die neuen Primzahlen stehen in " +
             kPrimesFile + ", der naechste Lauf uebernimmt sie.";
    case Finding::kCountChangedWhileAsking:
      return std::string("Fehler: ") + kCountFile +
             " wurde geaendert oder geloescht, waehrend die Frage wartete; es wird nichts "
             "berechnet, " +
             kPrimesFile + " und " + kCountFile + " bleiben, wie sie sind.";
    // The two answer failures share answer_text, which adds the ending about the files.
    case Finding::kInputEnded:
      return answer_text(failure, "Fehler: die Eingabe endete ohne gueltige Zahl");
    case Finding::kAnswerLineTooLong:
      return answer_text(failure, "Fehler: die Eingabezeile ist laenger als " +
                                      std::to_string(failure.value) +
                                      " Zeichen, das ist keine Antwort");
    // Findings that are not refusals break out of the switch to the generic text below.
    default:
      break;
  }
  return "Fehler";  // not a refusal: a failure of the program itself
}

}  // namespace zorvek
