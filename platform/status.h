#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace zorvek {

// The kind of a failure, for callers to branch on (never on the text).
enum class Code : std::uint8_t {
  kOk,
  // What the system reports about a file or the console.
  kNotFound,
  kExists,  // something has the name already
  kAccessDenied,
  kNoSpace,
  kQuotaExceeded,
  kFileTooLarge,
  kReadOnlyFileSystem,
  kIoError,
  kInterrupted,
  kCrossDevice,
  kInUse,           // another program holds the file open (Windows), or runs it
  kBusy,            // the system holds the name: a mount point, say
  kMountPoint,      // a file system is mounted on the name
  kWriteProtected,  // the file's own permissions forbid writing it
  kLocked,          // another run holds the lock
  kIsDirectory,     // where a regular file was wanted
  kIsFifo,
  kIsSocket,
  kIsDevice,
  kNotRegularFile,  // anything else that is no regular file
  kDanglingLink,    // a symbolic link to nothing; detail() names its target if known
  kLinkLoop,        // symbolic links that lead round in a circle, or too many of them
  kNameTooLong,
  kBrokenPipe,
  kClosed,            // the handle is not open: a standard stream closed at start, say
  kTooManyOpenFiles,  // in the process or in the whole system
  kFileTooLargeHere,  // past what this system's file offsets reach
  kStale,             // a network file that the server no longer knows
  kNetwork,           // the network or the server of a network file failed
  kNoLocks,           // the file system keeps no locks, or has run out of them
  kNotSupported,      // the file system does not do what was asked
  kNoDevice,          // the device or medium is not there
  kTooManyLinks,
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
// user) on it, so that only the program flow needs to print it. An ok Status
// holds nothing but its code: it costs next to nothing on the paths taken
// once per prime.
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
  // the Windows error code).
  static Status system(Code code, Operation operation, std::string path, long number = 0,
                       std::string detail = {}) {
    Status status;
    status.code_ = code;
    status.failure_ = std::make_unique<Failure>(
        Failure{operation, number, std::move(path), std::move(detail), {}});
    return status;
  }

  // A failure the program found itself, told in message (none: it takes no memory).
  static Status failure(Code code, std::string message) {
    Status status(code);
    if (message.empty()) return status;
    status.failure_ =
        std::make_unique<Failure>(Failure{Operation::kNone, 0, {}, {}, std::move(message)});
    return status;
  }

  // The same failure, told to the user in message.
  Status told(std::string message) const {
    Status status = *this;
    if (!status.failure_) status.failure_ = std::make_unique<Failure>();
    status.failure_->message = std::move(message);
    return status;
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  bool is_not_found() const { return code_ == Code::kNotFound; }
  bool is_out_of_memory() const { return code_ == Code::kOutOfMemory; }
  Operation operation() const { return failure_ ? failure_->operation : Operation::kNone; }
  const std::string& path() const { return failure_ ? failure_->path : empty(); }
  long system_number() const { return failure_ ? failure_->number : 0; }
  const std::string& detail() const { return failure_ ? failure_->detail : empty(); }
  // The text for the user; empty until a layer above the platform set it.
  const std::string& message() const { return failure_ ? failure_->message : empty(); }

 private:
  struct Failure {
    Operation operation = Operation::kNone;
    long number = 0;
    std::string path;
    std::string detail;
    std::string message;
  };

  static const std::string& empty() {
    static const std::string nothing;
    return nothing;
  }

  Code code_ = Code::kOk;
  std::unique_ptr<Failure> failure_;
};

}  // namespace zorvek
