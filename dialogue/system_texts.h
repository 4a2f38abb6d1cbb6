#pragma once

#include <string>

#include "platform/status.h"

namespace zorvek {

// The system's reason for a failure, in German: "Zugriff verweigert",
// "kein Platz mehr auf dem Datentraeger", ... and "Systemfehler 18" for an
// error without a text of its own.
std::string reason_text(const Status& status);

// "<what failed> von <path>: <reason>", e.g. "Fehler beim Schreiben von
// primzahlen.dat: kein Platz mehr auf dem Datentraeger".
std::string system_failure_text(const Status& status);

}  // namespace zorvek
