#pragma once

#include <array>
#include <streambuf>

#include "platform/standard_streams.h"
#include "platform/status.h"

namespace zorvek {

// A stream buffer that writes to standard output or error through
// write_standard, so that a failed write is not lost: the first failure is
// kept (and the stream it serves goes bad). A UTF-8 character cut by a full
// buffer waits for its other bytes. Allocates nothing while the writes
// succeed (see write_standard for a failure). Put in place of std::cout's and
// std::cerr's buffers for the run.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(StandardStream stream);
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;
  ~ConsoleBuffer() override;

  // The first write that failed, or ok.
  const Status& failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes what is held; all, or all but a UTF-8 character still cut short.
  bool write_pending(bool all);

  StandardStream stream_;
  std::array<char, 4096> buffer_;
  Status failure_;
};

}  // namespace zorvek
