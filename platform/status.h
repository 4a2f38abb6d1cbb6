#pragma once

#include <string>
#include <utility>

namespace zorvek {

// Outcome of an operation on the data files. An empty message means success;
// otherwise it is a German text for the user that names the file and the reason.
struct Status {
  std::string error;

  bool ok() const { return error.empty(); }
};

inline Status failure(std::string message) { return Status{std::move(message)}; }

}  // namespace zorvek
