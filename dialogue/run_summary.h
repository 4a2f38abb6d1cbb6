#pragma once

#include <cstdint>
#include <ctime>
#include <ostream>

#include "generation/generation_run.h"

namespace zorvek {

// Says in one line why a run stopped short of the requested count: the
// capacity was reached, the 32-bit range was used up, or the run was stopped
// from outside (Ctrl-C), with the count it reached.
// Writes nothing when the run reached its target or failed.
void print_early_end(std::ostream& console, RunEnd end, std::uint32_t prime_count);

// Writes the closing report: import duration, primes generated, the range of
// list positions and the run duration, in minutes and seconds from 60 seconds
// on (then ending right after "Sekunden." with no line end), otherwise in
// seconds followed by an empty line and the asterisk row. Durations are the
// signed differences of the timestamps.
void print_run_summary(std::ostream& console, std::uint32_t initial_count,
                       std::uint32_t prime_count, std::time_t import_start, std::time_t import_end,
                       std::time_t run_start, std::time_t run_end);

}  // namespace zorvek
