#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/failure.h"

namespace zorvek {

// The kind of a failure, as far as callers branch on it (never on the text);
// the rest of what is known of it is data (Failure) for the text.
enum class Code : std::uint8_t {
  kOk,
  kNotFound,     // nothing has the name: a missing data file is a first run's
  kExists,       // something has the name already: a scratch file takes another
  kSystem,       // any other failure the system reports: the reason tells which
  kOutOfMemory,  // told without taking more memory
  kDamaged,      // a data file holds what no run could have left
  kRefused,      // the files are sound, or no answer came, but this run must not go on (and
                 // changes nothing)
};

// The code a failure of the system with reason has.
constexpr Code code_of(Reason reason) {
  switch (reason) {
    case Reason::kNotFound:
      return Code::kNotFound;
    case Reason::kExists:
      return Code::kExists;
    case Reason::kOutOfMemory:
      return Code::kOutOfMemory;
    default:
      return Code::kSystem;
  }
}

// The outcome of an operation, as leveldb's Status: ok, or a code and what
// is known of the failure (Failure). The platform fills in the reason, the
// operation, the path and the system's error number; the layers above add
// what they found; only the dialogue makes a text of it. An ok Status holds
// nothing but its code: it costs next to nothing on the paths taken once per
// prime.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(const Status& other) : code_(other.code_) {
    if (other.failure_) failure_ = std::make_unique<Failure>(*other.failure_);
  }
  Status& operator=(const Status& other) {
    if (this != &other) *this = Status(other);
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;

  // A failure known by its code alone; takes no memory (running out of it is one).
  explicit Status(Code code) : code_(code) {}

  // A failure the system reported for operation on path (number: errno, or
  // the Windows error code; detail: a dangling link's target, where known).
  static Status system(Reason reason, Operation operation, std::string path, long number = 0,
                       std::string detail = {}) {
    Failure failure;
    failure.reason = reason;
    failure.operation = operation;
    failure.system_number = number;
    failure.path = std::move(path);
    failure.detail = std::move(detail);
    return found(code_of(reason), std::move(failure));
  }

  // A failure of kind code, with what is known of it.
  static Status found(Code code, Failure failure) {
    Status status(code);
    status.failure_ = std::make_unique<Failure>(std::move(failure));
    return status;
  }

  // The same failure, found at a step that is told in words of its own, of
  // name: a data file or a directory.
  Status at_step(Finding step, std::string name = {}) const {
    Status status = extended();
    status.failure_->finding = step;
    status.failure_->name = std::move(name);
    return status;
  }

  // The same failure, with no file changed before it (the user is told so).
  Status with_files_unchanged() const {
    Status status = extended();
    status.failure_->files_unchanged = true;
    return status;
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  bool is_not_found() const { return code_ == Code::kNotFound; }
  bool is_out_of_memory() const { return code_ == Code::kOutOfMemory; }
  // All that is known of the failure: nothing for ok, or a failure known by its code alone.
  const Failure& failure() const { return failure_ ? *failure_ : nothing(); }
  Reason reason() const { return failure().reason; }
  Operation operation() const { return failure().operation; }
  const std::string& path() const { return failure().path; }
  long system_number() const { return failure().system_number; }
  const std::string& detail() const { return failure().detail; }

 private:
  // A copy of this failure, with room for more facts.
  Status extended() const {
    Status status = *this;
    if (!status.failure_) status.failure_ = std::make_unique<Failure>();
    return status;
  }

  static const Failure& nothing() {
    static const Failure none;
    return none;
  }

  Code code_ = Code::kOk;
  std::unique_ptr<Failure> failure_;
};

}  // namespace zorvek
