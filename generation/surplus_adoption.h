#pragma once

#include <cstdint>
#include <span>

#include "store/status.h"

namespace zorvek {

// What was taken over from the entries after the list.
struct Adoption {
  Status status;
  std::uint32_t adopted = 0;
  std::uint64_t keep_size = 0;  // bytes of the file to keep; the rest is cut before appending
  std::uint64_t cut_line = 0;   // line of the first entry not adopted, 0 when none
};

// Takes over the entries a run left after the first prime_count ones (it was
// ended before it could rewrite the count file): from offset on, each entry is
// adopted into primes while it is complete, is exactly the next prime after
// the list's last, and prime_count is below limit. The file is kept up to the
// first entry that is not adopted; when the limit ends the adoption, all of it
// is kept, since nothing will be appended. With prime_count 0 the first entry
// must be 2. Nothing is stored past the end of primes, whatever the limit.
// Requires prime_count <= primes.size().
Adoption adopt_surplus(std::span<std::uint32_t> primes, std::uint32_t& prime_count,
                       std::uint32_t limit, std::uint64_t offset, std::uint64_t line);

}  // namespace zorvek
