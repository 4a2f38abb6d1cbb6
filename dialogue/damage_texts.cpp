/*
 * Turns a finding of damage into one German line. Findings in the primes file get the file name
 * and line number in front through at_line. Findings in the count file get only the file name
 * through in_count_file. A primes file in UTF-16 gets a whole sentence of its own. Tokens pass
 * through quote_token, while value and other are printed as decimal numbers.
 */
#include "dialogue/damage_texts.h"

#include "dialogue/quoted_token.h"
#include "primes/known_primes.h"
#include "store/file_names.h"

namespace zorvek {
namespace {

// Starts with a semicolon because it is appended straight after a problem text and ends that
// sentence.
constexpr const char* kSaveAsText =
    "; bitte im Editor als ANSI oder UTF-8 speichern (Notepad: \"Speichern unter\", Codierung "
    "UTF-8). Es wurde nichts veraendert.";

// 4294967295 is 2^32 − 1, the largest value of an unsigned 32-bit entry.
constexpr const char* kTwoNumbersExpected =
    "erwartet werden zwei ganze Zahlen von 0 bis 4294967295 (Anzahl der Primzahlen und "
    "Kapazitaet)";

std::string at_line(const Failure& failure, const std::string& problem) {
  return std::string("Fehler in ") + kPrimesFile + ", Zeile " + std::to_string(failure.line) +
         ": " + problem;
}

std::string in_count_file(const std::string& problem) {
  return std::string("Fehler in ") + kCountFile + ": " + problem;
}

}  // namespace

std::string damage_text(const Failure& failure) {
  const std::string value = std::to_string(failure.value);
  const std::string other = std::to_string(failure.other);
  switch (failure.finding) {
    case Finding::kNotANumber:
      return at_line(failure, quote_token(failure.token) + " ist keine Zahl");
    case Finding::kNumberTooLarge:
      return at_line(failure, quote_token(failure.token) + " ist groesser als 4294967295");
    case Finding::kZero:
      return at_line(failure, "0 ist keine Primzahl");
    case Finding::kFirstNotTwo:
      return at_line(failure, "die erste Primzahl muss 2 sein, gefunden " + value);
    case Finding::kNotAscending:
      return at_line(failure, value + " ist nicht groesser als der vorige Eintrag " + other);
    case Finding::kNotAPrime:
      return at_line(failure, value + " ist keine Primzahl");
    case Finding::kPrimeMissing:
      return at_line(failure, "die Primzahl " + other + " fehlt vor " + value);
    case Finding::kNotThePrime:
      return at_line(failure, value + " ist keine Primzahl, erwartet wurde " + other);
    // other == 0 means no next prime exists, so the text says none follows 4294967291, the largest
    // prime below 2^32. Either way the token found is quoted after it.
    case Finding::kNotTheNextPrime:
      return at_line(failure,
                     (failure.other == 0 ? std::string("nach 4294967291 folgt keine Primzahl mehr")
                                         : "erwartet wurde die naechste Primzahl " + other) +
                         ", gefunden " + quote_token(failure.token));
    case Finding::kNoPrime:
      return at_line(failure, "keine Primzahl darin, die Liste muss mit der Zeile 2 beginnen");
    // Carries no line number because the whole file is in the wrong encoding.
    case Finding::kPrimesInUtf16:
      return std::string("Fehler: ") + kPrimesFile +
             " ist in UTF-16 gespeichert; bitte im Editor als ANSI oder UTF-8 speichern. Es "
             "wurde nichts veraendert.";
    case Finding::kCountTooLarge:
      return in_count_file("die Datei ist zu gross");
    // failure.detail names the encoding, and kSaveAsText finishes the sentence.
    case Finding::kCountInUtf16:
      return in_count_file("in " + failure.detail +
                           " gespeichert und enthaelt andere Zeichen als Ziffern und Leerraum" +
                           kSaveAsText);
    case Finding::kCountHasZeroBytes:
      return in_count_file(
          std::string("enthaelt Null-Bytes (in UTF-16 ohne Byte-Order-Mark gespeichert?)") +
          kSaveAsText);
    case Finding::kCountEntryInvalid:
      return in_count_file(std::string(kTwoNumbersExpected) + ", gefunden wurde " +
                           quote_token(failure.token));
    case Finding::kCountEntryExtra:
      return in_count_file(std::string(kTwoNumbersExpected) +
                           ", gefunden wurde mehr: " + quote_token(failure.token));
    case Finding::kCountTooFewNumbers:
      return in_count_file(std::string(kTwoNumbersExpected) + ", gefunden wurden " + value);
    case Finding::kCapacityZero:
      return in_count_file("die Kapazitaet (zweite Zahl) ist 0");
    case Finding::kCapacityBelowCount:
      return in_count_file("die Kapazitaet " + value + " ist kleiner als die Anzahl " + other);
    // The limit is printed from kPrimesBelow2To32, so the text and the check share one number.
    case Finding::kCountAbovePrimes:
      return in_count_file("die Anzahl " + value +
                           " ist groesser als die Zahl der Primzahlen unter 2^32 (" +
                           std::to_string(kPrimesBelow2To32) + ")");
    default:
      break;
  }
  return "Fehler";  // not a finding of damage: a failure of the program itself
}

}  // namespace zorvek
