#include "dialogue/refusal_texts.h"

#include "store/file_names.h"

namespace zorvek {
namespace {

constexpr const char* kUnchanged = "; primzahlen.dat und config.dat bleiben unveraendert.";

// What a failed answer means for the files: the repairs told above stand,
// and nothing else was changed.
std::string answer_text(const Failure& failure, const std::string& what) {
  return what + (failure.files_unchanged
                     ? kUnchanged
                     : "; es wird nichts berechnet, die Dateien bleiben, wie oben gemeldet.");
}

}  // namespace

std::string refusal_text(const Failure& failure) {
  switch (failure.finding) {
    case Finding::kInputEnded:
      return answer_text(failure, "Fehler: die Eingabe endete ohne gueltige Zahl");
    case Finding::kAnswerLineTooLong:
      return answer_text(failure, "Fehler: die Eingabezeile ist laenger als " +
                                      std::to_string(failure.value) +
                                      " Zeichen, das ist keine Antwort");
    default:
      break;
  }
  return "Fehler";  // not a refusal: a failure of the program itself
}

}  // namespace zorvek
