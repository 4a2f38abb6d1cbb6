#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>

namespace zorvek {

// Writes the closing report: import duration, primes generated, the range of
// list positions and the run duration, in minutes and seconds from 60 seconds
// on (then ending right after "Sekunden." with no line end), otherwise in
// seconds followed by an empty line and the asterisk row. Durations are the
// signed differences of the timestamps.
void print_run_summary(std::ostream& console, std::uint32_t initial_count,
                       std::uint32_t prime_count, std::time_t import_start, std::time_t import_end,
                       std::time_t run_start, std::time_t run_end);

}  // namespace zorvek
