#pragma once

#include <cstdint>
#include <string>

// What is known of a failure, as data: the dialogue makes the text for the
// user of it, and nothing below the dialogue words a failure.
namespace zorvek {

// What the system reported, one value for each way the user is told it,
// whichever system or error number it came from.
enum class Reason : std::uint8_t {
  kNone,  // no failure of the system
  kNotFound,
  kExists,  // something has the name already
  kAccessDenied,
  kNoSpace,
  kQuotaExceeded,
  kFileTooLarge,
  kFileTooLargeHere,  // past what this system's file offsets reach
  kReadOnlyFileSystem,
  kIoError,
  kInterrupted,
  kCrossDevice,
  kInUse,           // another program holds the file open (Windows) or locked, or runs it
  kBusy,            // the system holds the name: a mount point, say
  kMountPoint,      // a file system is mounted on the name
  kWriteProtected,  // the file's own permissions forbid writing it
  kLocked,          // another run holds the lock
  kIsDirectory,     // where a regular file was wanted
  kIsFifo,
  kIsSocket,
  kIsDevice,
  kNotRegularFile,  // anything else that is no regular file
  kDanglingLink,    // a symbolic link to nothing; the detail names its target if known
  kLinkLoop,        // symbolic links that lead round in a circle, or too many of them
  kNameTooLong,
  kBrokenPipe,
  kClosed,            // the handle is not open: a standard stream closed at start, say
  kTooManyOpenFiles,  // in the process or in the whole system
  kStale,             // a network file that the server no longer knows
  kNetwork,           // the network or the server of a network file failed
  kNoLocks,           // the file system keeps no locks, or has run out of them
  kNotSupported,      // the file system does not do what was asked
  kNoDevice,          // the device or medium is not there
  kTooManyLinks,
  kOutOfMemory,
  kOther,  // any other error of the system: its number tells which
};

// What was being done when the system failed.
enum class Operation : std::uint8_t {
  kNone,
  kOpen,
  kRead,
  kWrite,  // flushing to the disk included
  kReplace,
  kCut,
  kLock,
  kCreate,
};

// What the program found itself, or the step at which the system failed
// where that step is told in words of its own. The facts each names are in
// the Failure beside it, as noted.
enum class Finding : std::uint8_t {
  kNone,
  // A failure of the system at a step that is told in words of its own:
  kOpeningDataFile,      // name: the data file (the path may be a directory on its way)
  kLockingDirectory,     // the run's directory: another run works in it (reason kLocked)
  kLockingList,          // the primes file: another run holds it through a link (kLocked),
                         // or another program (kInUse)
  kCountNotReplaceable,  // name: the directory where the count file lives
  // What a data file holds that no run could have left (Code::kDamaged).
  // An entry of the primes file, at line:
  kNotANumber,      // token
  kNumberTooLarge,  // token: above 4294967295
  kZero,
  kFirstNotTwo,      // value
  kNotAscending,     // value, other: the entry before it
  kNotAPrime,        // value, where no prime is left below 2^32
  kPrimeMissing,     // value, other: the prime missing before it
  kNotThePrime,      // value, other: the prime due there
  kNotTheNextPrime,  // token, other: the prime due after the list (0: none is left)
  kNoPrime,          // the file holds none: line 1
  // The primes file as a whole:
  kPrimesInUtf16,
  // The count file:
  kCountTooLarge,
  kCountInUtf16,  // detail: the encoding; it holds other characters than ASCII
  kCountHasZeroBytes,
  kCountEntryInvalid,   // token: not a number of 32 bits
  kCountEntryExtra,     // token: after the two numbers
  kCountTooFewNumbers,  // value: the numbers found
  kCapacityZero,
  kCapacityBelowCount,  // value: the capacity, other: the count
  kCountAbovePrimes,    // value: the count, above the primes below 2^32
  // Why this run must not go on, though nothing is damaged (Code::kRefused):
  kOneFileTwoNames,    // path: the file both names lead to
  kCountHasMoreNames,  // value: the count file's names (hard links)
  kPrimesMissing,      // value: the primes the count file names
  kPrimesBlank,        // value: the same

  // The primes file's name no longer leads to the file read, or appended to;
  // another program changed or removed the count file: while the question
  // waited, or while the run worked.
  kListMovedWhileAsking,
  kListMovedWhileWorking,
  kCountChangedWhileAsking,
  kCountChangedWhileWorking,
  // The answer to the question (files_unchanged: no repair was made before):
  kInputEnded,         // before a valid answer
  kAnswerLineTooLong,  // value: the longest line read
};

// Everything known of a failure, for the text the user is told. Every member
// has an initializer, so that a failure made with designated initializers
// names only the facts it has.
struct Failure {
  // Of a failure of the system.
  Reason reason = Reason::kNone;
  Operation operation = Operation::kNone;
  long system_number = 0;  // errno, or the Windows error code
  std::string path{};      // the file or directory the system failed on
  std::string detail{};    // a dangling link's target, an encoding: what the finding says
  // Of what the program found, or where the system failed.
  Finding finding = Finding::kNone;
  std::string name{};            // the data file or directory the finding is of
  std::uint64_t line = 0;        // the line of a data file
  std::uint64_t value = 0;       // the number found
  std::uint64_t other = 0;       // the number it is held against: the prime due, the entry before
  std::string token{};           // an entry as it stands in a data file
  bool files_unchanged = false;  // no file was changed before the failure

  friend bool operator==(const Failure&, const Failure&) = default;
};

}  // namespace zorvek
