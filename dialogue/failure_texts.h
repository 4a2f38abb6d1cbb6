#pragma once

#include <string>

#include "platform/status.h"

namespace zorvek {

// Running out of memory, told without taking any more of it.
inline constexpr const char* kOutOfMemoryText =
    "Fehler: nicht genug Speicher; der Lauf endet hier, jede schon gefundene Primzahl steht in "
    "primzahlen.dat.";

// The text that tells the user of a failure, made from what the failure
// carries: one line, without its line end (none for ok; kOutOfMemoryText
// for running out of memory).
std::string failure_message(const Status& status);

// The text for a failure the program did not expect (an exception that
// reached the program flow), with what it says of itself.
std::string unexpected_failure_message(const std::string& what);

// The text for output that did not reach standard output, though the files
// are sound.
std::string output_failure_message(const Status& status);

}  // namespace zorvek
