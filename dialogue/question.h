#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

#include "platform/status.h"

namespace zorvek {

// No valid answer comes near this length; a longer line is not read on.
inline constexpr std::size_t kLongestAnswerLine = 256;

// Asks how many primes the list is to hold, showing prime_count as the state
// reached, and reads the answer from input into target_count: one unsigned
// decimal number up to 4294967295 on a line (maybe after a byte-order mark),
// blank lines before it skipped. Anything else (a sign, letters, more on the
// line, too large) gets a message on errors and the question again. Fails
// with kRefused, and the finding kInputEnded or kAnswerLineTooLong, when the
// input ends before a valid answer, or at a line longer than
// kLongestAnswerLine bytes, of which it reads at most one byte more; what
// that means for the files is the caller's to say (files_unchanged).
Status ask_target_count(std::istream& input, std::ostream& console, std::ostream& errors,
                        std::uint32_t prime_count, std::uint32_t& target_count);

}  // namespace zorvek
