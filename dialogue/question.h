#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>

namespace zorvek {

// Asks how many primes the list is to hold, showing prime_count as the state
// reached, and reads the answer from input: one unsigned decimal number up to
// 4294967295 on a line, blank lines before it skipped. Anything else (a sign,
// letters, more on the line, too large) gets a message on errors and the
// question again. Returns nothing when the input ends before a valid answer.
std::optional<std::uint32_t> ask_target_count(std::istream& input, std::ostream& console,
                                              std::ostream& errors, std::uint32_t prime_count);

}  // namespace zorvek
