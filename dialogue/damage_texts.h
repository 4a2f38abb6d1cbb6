#pragma once

#include <string>

#include "platform/failure.h"

namespace zorvek {

// What a data file holds that no run could have left, told from the
// finding of failure and the facts it names: "Fehler in primzahlen.dat,
// Zeile 3: \"x5\" ist keine Zahl", and the like; one line, no line end.
// Requires a finding of the damaged files (Code::kDamaged).
std::string damage_text(const Failure& failure);

}  // namespace zorvek
