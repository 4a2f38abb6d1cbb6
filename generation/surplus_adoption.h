#pragma once

#include <cstdint>
#include <span>

#include "platform/status.h"

namespace zorvek {

// What was taken over from the entries after the list.
struct Adoption {
  Status status;
  std::uint32_t adopted = 0;
  std::uint64_t keep_size = 0;  // bytes of the file to keep; the rest is cut before appending
};

// Takes over what follows the list in the primes file from offset (on line
// `line`) on, as a run ended before it could rewrite the count file leaves
// it: each entry is adopted into primes while it is a whole line holding
// exactly the next prime after the list's last and prime_count is below limit
// (with prime_count 0 the first must be 2). What follows the adopted entries
// must be what a write cut short leaves (is_cut_short_tail); it is cut off.
// Anything else fails, naming the line and what was expected. When the limit
// ends the adoption, what follows is checked the same way but kept, since
// nothing will be appended. Nothing is stored past the end of primes,
// whatever the limit.
// Requires prime_count <= primes.size() and the list proven.
Adoption adopt_surplus(std::span<std::uint32_t> primes, std::uint32_t& prime_count,
                       std::uint32_t limit, std::uint64_t offset, std::uint64_t line);

}  // namespace zorvek
