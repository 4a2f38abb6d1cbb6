#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

#include "generation/generation_run.h"

namespace zorvek {

// Says in one line why a run stopped short of the requested count: the
// capacity was reached, the 32-bit range was used up, or the run was stopped
// from outside (Ctrl-C), with the count it reached.
// Writes nothing when the run reached its target or failed.
void print_early_end(std::ostream& console, RunEnd end, std::uint32_t prime_count);

// The steady clock's reading in whole seconds, rounded down: a duration is
// the difference of two, so one that crosses a second's boundary counts 1.
// Unlike the wall clock's, no step of the system time (NTP, a user) moves it.
std::chrono::seconds steady_seconds();

// Writes the closing report: import duration, primes generated, the range of
// list positions and the run duration, in minutes and seconds from 60 seconds
// on (then ending right after "Sekunden." with no line end), otherwise in
// seconds followed by an empty line and the asterisk row. Durations are the
// signed differences of the timestamps (readings of steady_seconds).
void print_run_summary(std::ostream& console, std::uint32_t initial_count,
                       std::uint32_t prime_count, std::chrono::seconds import_start,
                       std::chrono::seconds import_end, std::chrono::seconds run_start,
                       std::chrono::seconds run_end);

}  // namespace zorvek
