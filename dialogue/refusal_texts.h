#pragma once

#include <string>

#include "platform/failure.h"

namespace zorvek {

// Why this run must not go on, though nothing is damaged, told from the
// finding of failure and the facts it names; one line, no line end.
// Requires a finding of a refusal (Code::kRefused).
std::string refusal_text(const Failure& failure);

}  // namespace zorvek
