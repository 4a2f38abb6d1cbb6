#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace zorvek {

// The kind of a failure, for callers to branch on (never on the text).
enum class Code : std::uint8_t {
  kOk,
  // What the system reports about a file or the console.
  kNotFound,
  kAccessDenied,
  kNoSpace,
  kQuotaExceeded,
  kFileTooLarge,
  kReadOnlyFileSystem,
  kIoError,
  kInterrupted,
  kCrossDevice,
  kInUse,        // another program holds the file open (Windows)
  kLocked,       // another run holds the lock
  kIsDirectory,  // where a regular file was wanted
  kIsFifo,
  kIsSocket,
  kIsDevice,
  kNotRegularFile,  // anything else that is no regular file
  kDanglingLink,    // a symbolic link to nothing; detail() names its target if known
  kNameTooLong,
  kBrokenPipe,
  kSystem,  // any other error of the system: system_number() tells which
  // What the program itself finds.
  kOutOfMemory,
  kDamaged,   // a data file holds what no run could have left
  kRefused,   // the files are sound, but this run must not go on (and changes nothing)
  kNoAnswer,  // the input ended, or held no usable answer
};

// What was being done when the system failed.
enum class Operation : std::uint8_t {
  kNone,
  kOpen,
  kRead,
  kWrite,
  kFlush,
  kReplace,
  kCut,
  kLock,
  kCreate,
  kStartThread,
};

// The outcome of an operation, as leveldb's Status: ok, or a code and what
// is known of the failure. The platform fills in the operation, the path and
// the system's error number; the layers above put a message (German, for the
// user) on it, so that only the program flow needs to print it.
class Status {
 public:
  Status() = default;

  // A failure the system reported for operation on path (number: errno, or
  // the Windows error code).
  static Status system(Code code, Operation operation, std::string path, long number = 0,
                       std::string detail = {}) {
    Status status;
    status.code_ = code;
    status.operation_ = operation;
    status.path_ = std::move(path);
    status.number_ = number;
    status.detail_ = std::move(detail);
    return status;
  }

  // A failure the program found itself, told in message.
  static Status failure(Code code, std::string message) {
    Status status;
    status.code_ = code;
    status.message_ = std::move(message);
    return status;
  }

  // The same failure, told to the user in message.
  Status told(std::string message) const {
    Status status = *this;
    status.message_ = std::move(message);
    return status;
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  bool is_not_found() const { return code_ == Code::kNotFound; }
  bool is_out_of_memory() const { return code_ == Code::kOutOfMemory; }
  Operation operation() const { return operation_; }
  const std::string& path() const { return path_; }
  long system_number() const { return number_; }
  const std::string& detail() const { return detail_; }
  // The text for the user; empty until a layer above the platform set it.
  const std::string& message() const { return message_; }

 private:
  Code code_ = Code::kOk;
  Operation operation_ = Operation::kNone;
  long number_ = 0;
  std::string path_;
  std::string detail_;
  std::string message_;
};

}  // namespace zorvek
