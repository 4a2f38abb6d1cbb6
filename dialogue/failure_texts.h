#pragma once

#include <string>

#include "platform/status.h"

namespace zorvek {

// The text that tells the user of a failure, made from what the failure
// carries: one line, without its line end (none for ok).
std::string failure_message(const Status& status);

}  // namespace zorvek
